#pragma once
// The main window's camera as the panorama builder's camera: its current frame, with the frame's
// size from that frame's header.

#include "camera/FrameSource.h"
#include "head/PanoramaCamera.h"

class CWndPanoramaCamera final : public IPanoramaCamera {
public:
    // The frames' source (the camera) must outlive this object.
    explicit CWndPanoramaCamera(IFrameSource& frames) : m_frames(frames, "The panorama") {}

    // The camera's current frame (its read waits at most CFrameAccess::kLockWaitMs for the frame
    // lock); none without video or without a frame.
    Frame TakeFrame() override;

private:
    CFrameReader m_frames;
};
