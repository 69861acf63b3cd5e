#pragma once
// The main window's camera as the panorama builder's camera: its frame lock and its grab of the
// current frame, with the frame's size from the header of that grab.

#include "head/PanoramaCamera.h"

class IFrameSource;

class CWndPanoramaCamera final : public IPanoramaCamera {
public:
    // The frames' source (the camera) must outlive this object.
    explicit CWndPanoramaCamera(IFrameSource& frames) : m_frames(frames) {}

    // Waits at most CFrameAccess::kLockWaitMs (5 s) for the camera's frame lock.
    bool LockFrameAccess() override;
    void UnlockFrameAccess() override;
    // The camera's CaptureAFrame; 0 without video or without a frame.
    DWORD CaptureAFrame(const BYTE*& pixels, int& width, int& height) override;

private:
    IFrameSource& m_frames;
};
