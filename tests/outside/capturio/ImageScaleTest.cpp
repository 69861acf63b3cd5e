// Digital zoom scaling in place and thumbnails.
#include "outside/capturio/ImageScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A frame whose pixel (x, y) holds (x, y, 7).
std::vector<BYTE> Ramp(int w, int h) {
    // The size is computed in size_t so that w * h * 3 is not taken in int.
    std::vector<BYTE> f(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &f[(static_cast<std::size_t>(y) * w + x) * 3];
            // x and y fit in a byte because the test sizes stay below 256, so each pixel names its
            // own position.
            p[0] = static_cast<BYTE>(x);
            p[1] = static_cast<BYTE>(y);
            p[2] = 7;
        }
    return f;
}

const BYTE* At(const std::vector<BYTE>& f, int w, int x, int y) {
    return &f[(static_cast<std::size_t>(y) * w + x) * 3];
}

} // namespace

TEST(ImageScale, ScaleDataMagnifiesAboutTheCentreInPlace) {
    const int w = 100, h = 80;
    struct Case {
        float factor;
        int x, y;   // destination pixel
        int sx, sy; // source pixel expected there, -1 for black
    };
    // At 2x, destination (0,0) shows source (25,20), a quarter of the way in from the corner. At
    // 0.5x the picture shrinks into the middle, so destination (25,20) shows source (1,1) and the
    // corner beyond it is black.
    const Case cases[] = {
        {2.0f, 50, 40, 50, 40}, {2.0f, 0, 0, 25, 20}, {2.0f, 99, 79, 74, 59}, {0.5f, 50, 40, 51, 41},
        {0.5f, 0, 0, -1, -1},   {0.5f, 25, 20, 1, 1}, {1.0f, 3, 4, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " at " << c.x << "," << c.y);
        std::vector<BYTE> frame = Ramp(w, h);
        int width = w, height = h;
        // Scaling is in place: the frame keeps its size, and only its content moves.
        ASSERT_TRUE(CImageScale::ScaleData(frame.data(), &width, &height, c.factor, 0));
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        const BYTE* p = At(frame, w, c.x, c.y);
        if (c.sx < 0) {
            EXPECT_EQ(p[0] + p[1] + p[2], 0);
        } else {
            EXPECT_EQ(p[0], c.sx);
            EXPECT_EQ(p[1], c.sy);
            EXPECT_EQ(p[2], 7);
        }
    }

    std::vector<BYTE> frame = Ramp(w, h);
    int width = w, height = h;
    // A zero or NaN factor, a null buffer and a zero width are each refused.
    EXPECT_FALSE(CImageScale::ScaleData(frame.data(), &width, &height, 0.0f, 0));
    EXPECT_FALSE(CImageScale::ScaleData(frame.data(), &width, &height, std::nanf(""), 0));
    EXPECT_FALSE(CImageScale::ScaleData(nullptr, &width, &height, 2.0f, 0));
    width = 0;
    EXPECT_FALSE(CImageScale::ScaleData(frame.data(), &width, &height, 2.0f, 0));
}

TEST(ImageScale, CreateThumbnailAveragesTheCoveredPixels) {
    // 4x2 source: left half (10, 20, 30), right half (50, 60, 70); bottom-up rows.
    BITMAPINFOHEADER header;
    header.biWidth = 4;
    header.biHeight = 2;
    header.biBitCount = 24;
    // The 40 bytes are the header, copied in with memcpy, and the pixels follow it.
    std::vector<BYTE> frame(40 + 4 * 2 * 3);
    std::memcpy(frame.data(), &header, 40);
    for (int i = 0; i < 8; ++i) {
        BYTE* p = &frame[40 + i * 3];
        // Columns 2 and 3 of each 4-pixel row make up the right half.
        bool right = (i % 4) >= 2;
        p[0] = right ? 50 : 10;
        p[1] = right ? 60 : 20;
        p[2] = right ? 70 : 30;
    }
    BYTE one[3] = {};
    // A 1x1 thumbnail averages all eight pixels: (10+50)/2 = 30, (20+60)/2 = 40 and (30+70)/2 =
    // 50.
    ASSERT_TRUE(CImageScale::CreateThumbnail(one, frame.data(), 1, 1));
    EXPECT_EQ(one[0], 30);
    EXPECT_EQ(one[1], 40);
    EXPECT_EQ(one[2], 50);
    BYTE two[2 * 1 * 3] = {};
    // At 2x1, each output pixel covers one half of the source, so the colours come out unmixed.
    ASSERT_TRUE(CImageScale::CreateThumbnail(two, frame.data(), 2, 1));
    EXPECT_EQ(two[0], 10);
    EXPECT_EQ(two[3], 50);

    // A source that is not 24-bit is refused.
    header.biBitCount = 8;
    std::memcpy(frame.data(), &header, 40);
    EXPECT_FALSE(CImageScale::CreateThumbnail(one, frame.data(), 1, 1));
}
