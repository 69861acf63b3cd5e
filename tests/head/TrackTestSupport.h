#pragma once
// Helpers of the tracker tests: frames made in the test (a textured grey background, so the region
// grow does not flood it, with discs and blocks in chosen colours), and the tracker's wrappers in
// short forms.

#include "head/SoftTracker.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace corvanta::test {

struct Bgr {
    BYTE b, g, r;
};

// The subject colour of the default colour box: hue 205, saturation 69 %, value 56 %.
inline constexpr Bgr kSubject{145, 103, 44};

class TestFrame {
public:
    TestFrame(int width, int height)
        : m_width(width), m_height(height), m_bytes(std::size_t(width) * height * 3) {}

    // Grey cells of 2 x 2 pixels in levels 20 apart, chosen pseudo-randomly: neighbouring probes
    // rarely find the same grey, so the grow's similarity rule stops at the subject's edge.
    TestFrame& Textured(unsigned seed = 1) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                unsigned h =
                    (unsigned(x / 2) * 0x9E3779B1u) ^ (unsigned(y / 2) * 0x85EBCA77u) ^ (seed * 0x27D4EB2Fu);
                h ^= h >> 15;
                h *= 0x2C1B3C6Du;
                h ^= h >> 12;
                BYTE grey = static_cast<BYTE>(60 + 20 * (h % 8));
                Set(x, y, {grey, grey, grey});
            }
        return *this;
    }
    TestFrame& Fill(Bgr colour) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                Set(x, y, colour);
        return *this;
    }
    // A disc around (cx, cy) in frame rows (bottom-up); left of `split` it takes `left` when given.
    TestFrame& Disc(int cx, int cy, int radius, Bgr colour, int split = INT32_MIN, Bgr left = {}) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && Inside(x, y))
                    Set(x, y, x < split ? left : colour);
        return *this;
    }
    TestFrame& Block(int x0, int y0, int size, Bgr colour) {
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x)
                if (Inside(x, y))
                    Set(x, y, colour);
        return *this;
    }

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    void Set(int x, int y, Bgr c) {
        BYTE* p = &m_bytes[(std::size_t(y) * m_width + x) * 3];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    Bgr Get(int x, int y) const {
        const BYTE* p = &m_bytes[(std::size_t(y) * m_width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    BYTE* Data() { return m_bytes.data(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }
    TrackFrame View() { return {m_bytes.data(), m_width, m_height}; }

    // Hands a copy to the tracker (which draws into what it gets) and returns the drawn copy.
    TestFrame Track() const {
        TestFrame copy = *this;
        SoftTrackingFrame(copy.Data(), 0, m_width, m_height);
        return copy;
    }

private:
    int m_width, m_height;
    std::vector<BYTE> m_bytes;
};

inline bool operator==(const Bgr& a, const Bgr& b) {
    return a.b == b.b && a.g == b.g && a.r == b.r;
}

inline int RightCamera() {
    CTrackParameters parameters;
    return parameters->RIGHT_MONITOR_ID;
}

// The reply of TRACK for an object of the right camera.
struct Tracked {
    int sent = 0;
    TrackPoint centre, size, aux, topLeft, bottomRight;
    int updateTime = 0, result = 0, colour = 0;
};

inline Tracked TrackOf(int objectId, TrackPoint centre = {}) {
    Tracked t;
    t.centre = centre;
    t.sent = VisionTrack(kSoftwareVisionHandle, objectId, t.centre, t.size, t.aux, t.updateTime,
                         RightCamera(), t.result, t.topLeft, t.bottomRight, t.colour);
    return t;
}

// One command to the tracker: the reply block, the byte count and the return value.
struct Sent {
    TrackCommandBlock block;
    int bytes = -1;
    int taken = 0;
};

inline Sent Command(TrackCommandBlock block, const char* text = nullptr) {
    Sent sent;
    sent.taken = SoftTrackingCommand(&block, sizeof block, &sent.bytes, text);
    sent.block = block;
    return sent;
}

inline TrackCommandBlock Block(int code, int objectId, int camera) {
    TrackCommandBlock block;
    block.command = code;
    block.objectId = objectId;
    block.camera = camera;
    return block;
}

// INIT_TRACK at a point given in window rows (top-down), as the main window gives it.
inline Sent InitTrack(int objectId, int x, int windowY, int mode) {
    TrackCommandBlock block = Block(INIT_TRACK, objectId, RightCamera());
    block.centreX = x;
    block.centreY = windowY;
    block.colour = mode;
    return Command(block);
}

// Circular distance of two hues.
inline int HueDistance(int a, int b) {
    int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

} // namespace corvanta::test
