#include "camera/WndPanoramaCamera.h"

#include "camera/FrameSource.h"

bool CWndPanoramaCamera::LockFrameAccess() {
    return m_frames.LockFrameAccess() != FALSE;
}

void CWndPanoramaCamera::UnlockFrameAccess() {
    m_frames.UnlockFrameAccess();
}

DWORD CWndPanoramaCamera::CaptureAFrame(const BYTE*& pixels, int& width, int& height) {
    BYTE* grabbed = nullptr;
    const DWORD bytes = m_frames.CaptureAFrame(&grabbed);
    if (bytes == 0 || !grabbed)
        return 0;
    // The header of this grab: the size the pixels really have, whatever size was asked for.
    const BITMAPINFOHEADER& header = m_frames.GetFrameHeader();
    pixels = grabbed;
    width = header.biWidth;
    height = header.biHeight;
    return bytes;
}
