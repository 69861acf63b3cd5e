#pragma once
// A camera frame as the tracker and the overlays see it: 24-bit pixels, bytes c0, c1, c2 in memory
// order (blue, green, red), rows bottom-up and packed (width * 3 bytes each). Pixel (x, y) starts at
// byte (width * y + x) * 3, and a larger y is higher in the picture.

#include "platform/WinTypes.h"

#include <cstddef>

// Told of each row before the tracker first draws into it, so that the frame's owner can keep the
// row as it was.
class ITrackRowWatcher {
public:
    virtual void BeforeDrawing(int row) = 0;

protected:
    ~ITrackRowWatcher() = default;
};

struct TrackFrame {
    BYTE* data = nullptr;
    int width = 0;
    int height = 0;
    ITrackRowWatcher* watcher = nullptr;

    bool Empty() const { return !data || width <= 0 || height <= 0; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    BYTE* At(int x, int y) const {
        return data +
               (static_cast<std::size_t>(width) * static_cast<std::size_t>(y) + static_cast<std::size_t>(x)) *
                   3;
    }
};
