#pragma once
// What the panorama builder needs of the camera window: its frame lock and a grab of the current
// frame. The camera window implements it; the builder never sees the window itself.

#include "platform/WinTypes.h"

class IPanoramaCamera {
public:
    virtual ~IPanoramaCamera() = default;

    // The window's frame lock (LockFrameAccess / UnlockFrameAccess): every grab and every use of its
    // pixels runs inside it. False when the lock could not be taken; the implementation bounds that
    // wait (the builder runs on the GUI thread) and states the bound where it implements it.
    virtual bool LockFrameAccess() = 0;
    virtual void UnlockFrameAccess() = 0;

    // CaptureAFrame: the current frame, bottom-up rows of 24-bit blue-green-red pixels, width * 3
    // bytes a row; returns the byte count of the pixels, 0 when there is no frame. Called with the
    // lock held; the pixels stay valid until it is released.
    virtual DWORD CaptureAFrame(const BYTE*& pixels, int& width, int& height) = 0;
};
