#pragma once
// CCapvidZoomCapture: the main window's camera object as the zoom manager reads its frame sizes;
// 0 x 0 while no camera is open. Owned by the main window; UI thread only.

#include "head/PTZCrossbar.h"

class CTransparentWnd;

class CCapvidZoomCapture : public IZoomCapture {
public:
    explicit CCapvidZoomCapture(CTransparentWnd& window) : m_window(window) {}

    void GetVideoDriverSize(int& width, int& height) override;
    void GetVideoDisplaySize(int& width, int& height) override;

private:
    CTransparentWnd& m_window;
};
