#include "camera/WndPanoramaCamera.h"

#include "camera/TransparentWnd.h"

bool CWndPanoramaCamera::LockFrameAccess() {
    return m_window.LockFrameAccess() != FALSE;
}

void CWndPanoramaCamera::UnlockFrameAccess() {
    m_window.UnlockFrameAccess();
}

DWORD CWndPanoramaCamera::CaptureAFrame(const BYTE*& pixels, int& width, int& height) {
    BYTE* grabbed = nullptr;
    const DWORD bytes = m_window.CaptureAFrame(&grabbed);
    if (bytes == 0 || !grabbed)
        return 0;
    // The header of this grab: the size the pixels really have, whatever size was asked for.
    const BITMAPINFOHEADER& header = m_window.GetFrameHeader();
    pixels = grabbed;
    width = header.biWidth;
    height = header.biHeight;
    return bytes;
}
