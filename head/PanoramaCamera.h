#pragma once
// What the panorama builder needs of the camera window: its current frame. The camera window
// implements it; the builder never sees the window itself.

#include "platform/WinTypes.h"

#include <memory>

class IPanoramaCamera {
public:
    // A frame as the camera published it: nobody changes it any more, so it is read without a lock
    // for as long as `pixels` holds it. Bottom-up rows of 24-bit blue-green-red pixels, width * 3
    // bytes a row; bytes is their count. Null pixels: no frame.
    struct Frame {
        std::shared_ptr<const BYTE> pixels;
        int width = 0;
        int height = 0;
        DWORD bytes = 0;
    };

    virtual ~IPanoramaCamera() = default;

    // The current frame, or none. The implementation bounds its wait (the builder runs on the GUI
    // thread) and states the bound where it implements it.
    virtual Frame TakeFrame() = 0;
};
