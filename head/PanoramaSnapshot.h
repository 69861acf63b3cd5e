#pragma once
// One snapshot of the panorama: where the head took it, its frame, and the frame's pixels and corners
// projected onto the sphere around the camera.

#include "platform/WinTypes.h"

#include <cmath>
#include <limits>
#include <vector>

struct PanoramaPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct PanoramaSnapshot {
    // The planned head place (pixels from the head's zero position) until a capture, then where the
    // head really was; moved by dragging and by the spacing sliders.
    float x = 0.0f;
    float y = 0.0f;
    // width * height * 3 bytes, bottom-up rows as the camera delivers them; black until captured.
    std::vector<BYTE> frame;
    // One point per frame pixel, in row order.
    std::vector<PanoramaPoint> points;
    PanoramaPoint corners[4];
    // The box of the points (after a projection) or of the corners (after a corner update).
    PanoramaPoint maximum;
    PanoramaPoint minimum;
};

// A float to an int toward zero. Places and sphere points come from user input (sliders, dragging) and
// can run past the int range or be no number at all; those saturate, and no number gives 0.
inline int PanoramaTrunc(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
