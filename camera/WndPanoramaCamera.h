#pragma once
// The main window as the panorama builder's camera: its frame lock and its grab of the current frame,
// with the frame's size from the header of that grab.

#include "head/PanoramaCamera.h"

class CTransparentWnd;

class CWndPanoramaCamera final : public IPanoramaCamera {
public:
    // The window must outlive this object.
    explicit CWndPanoramaCamera(CTransparentWnd& window) : m_window(window) {}

    // Waits at most CFrameAccess::kLockWaitMs (5 s) for the window's frame lock.
    bool LockFrameAccess() override;
    void UnlockFrameAccess() override;
    // The window's CaptureAFrame; 0 without video or without a frame.
    DWORD CaptureAFrame(const BYTE*& pixels, int& width, int& height) override;

private:
    CTransparentWnd& m_window;
};
