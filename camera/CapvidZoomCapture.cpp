#include "camera/CapvidZoomCapture.h"

#include "camera/TransparentWnd.h"

void CCapvidZoomCapture::GetVideoDriverSize(int& width, int& height) {
    width = height = 0;
    if (CCapvid* capvid = m_window.GetCapvid())
        capvid->GetVideoDriverSize(&width, &height);
}

void CCapvidZoomCapture::GetVideoDisplaySize(int& width, int& height) {
    width = height = 0;
    if (CCapvid* capvid = m_window.GetCapvid())
        capvid->GetVideoDisplaySize(&width, &height);
}
