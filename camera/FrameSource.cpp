/*
 * Builds a frame's bitmap header from a published picture. For one consumer, it reads the current
 * frame and reports a run of empty reads only once.
 */
#include "camera/FrameSource.h"

#include "common/SkeyraLog.h"

#include <cstdio>

CameraFrame MakeCameraFrame(capturio::FramePtr picture) {
    CameraFrame frame;
    if (!picture)
        return frame;
    frame.header.biWidth = picture->Width();
    frame.header.biHeight = picture->Height();
    frame.header.biBitCount = 24;
    frame.header.biCompression = BI_RGB;
    frame.header.biSizeImage = static_cast<DWORD>(picture->Bytes());
    frame.picture = std::move(picture);
    return frame;
}

CameraFrame CFrameReader::CaptureAFrame(bool pauseCallback) {
    CameraFrame frame = m_frames.CurrentFrame(pauseCallback);
    if (frame) {
        m_missing = false;
    } else if (!m_missing.exchange(true)) {
        CSkeyraLog log;
        log.WriteLine(m_who + " got no frame from the camera: its work is skipped until a frame comes.");
        std::printf("{ CaptureAFrame(): ERROR: %s got no frame from the camera }\n", m_who.c_str());
        std::fflush(stdout);
    }
    return frame;
}
