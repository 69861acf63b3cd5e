// The digital zoom's frame hook with the capture library's scaler: a centred disc is twice as wide
// at 200 %, unchanged at 100 % or while digital zoom is not allowed.

#include "head/DigitalZoom.h"

#include "outside/capturio/ImageScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 240, kRadius = 20;

std::vector<BYTE> DiscFrame() {
    std::vector<BYTE> frame(kWidth * kHeight * 3, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - kWidth / 2, dy = y - kHeight / 2;
            if (dx * dx + dy * dy <= kRadius * kRadius)
                for (int c = 0; c < 3; ++c)
                    frame[(y * kWidth + x) * 3 + c] = 255;
        }
    return frame;
}

// Bright pixels on the middle row.
int DiscWidth(const std::vector<BYTE>& frame) {
    int n = 0;
    for (int x = 0; x < kWidth; ++x)
        n += frame[((kHeight / 2) * kWidth + x) * 3] > 127;
    return n;
}

TEST(DigitalZoomHook, ScalesByTheFactorOnlyWhileAllowed) {
    const int plain = DiscWidth(DiscFrame());
    const struct {
        float factor;
        int allowed;
        int width;
    } cases[] = {{2.0f, 1, 2 * plain}, {1.0f, 1, plain}, {2.0f, 0, plain}};
    for (const auto& c : cases) {
        DigitalZoomFactor = c.factor;
        DigitalZoomAllowed = c.allowed;
        auto frame = DiscFrame();
        DigitalZoomHook(frame.data(), kWidth, kHeight, &CImageScale::ScaleData);
        EXPECT_NEAR(DiscWidth(frame), c.width, 2) << c.factor << " " << c.allowed;
    }
    DigitalZoomFactor = 1.0f;
    DigitalZoomAllowed = 1;
}

} // namespace
