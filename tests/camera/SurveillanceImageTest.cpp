// The archive frame of a grab: the stamp text, white at the top left of the decoded picture, and
// a JPEG that begins as the archive readers expect.
#include "camera/SurveillanceImage.h"

#include "common/JpegFile.h"

#include <gtest/gtest.h>

namespace {

TEST(SurveillanceImage, StampTextAndFolderName) {
    LocalTime t;
    t.year = 2006;
    t.month = 3;
    t.day = 4;
    t.hour = 5;
    t.minute = 6;
    t.second = 7;
    t.millisecond = 89;
    EXPECT_EQ(SurveillanceStampText(t, "Gate"), "2006-03-04 05:06:07.089  -  Gate");
    EXPECT_EQ(SurveillanceStampText(t, ""), "2006-03-04 05:06:07.089");
    EXPECT_EQ(ArchiveFolderName(t), "20060304_05");
}

TEST(SurveillanceImage, StampLiesWhiteAtTheTopLeftOfTheDecodedFrame) {
    const int width = 320, height = 240;
    const std::size_t stride = width * 3;
    std::vector<BYTE> pixels(stride * height, 0x40); // dark grey
    BITMAPINFOHEADER header;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = 24;
    const std::vector<BYTE> jpeg =
        StampAndEncodeFrame(header, pixels.data(), pixels.size(), "2006-03-04 05:06:07.089  -  Gate", 9);
    ASSERT_GT(jpeg.size(), 9u);
    const BYTE jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49};
    EXPECT_TRUE(std::equal(jfif, jfif + 9, jpeg.begin()));

    UINT w = 0, h = 0;
    std::vector<BYTE> rgb;
    ASSERT_TRUE(JpegFile::JpegFileToRGB(nullptr, jpeg.data(), jpeg.size(), w, h, rgb));
    ASSERT_EQ(w, static_cast<UINT>(width));
    auto brightest = [&](int x0, int y0, int x1, int y1) {
        int best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                best = std::max(best, static_cast<int>(rgb[(static_cast<std::size_t>(y) * w + x) * 3 + 1]));
        return best;
    };
    EXPECT_GT(brightest(0, 0, 160, 20), 200);         // white text in the top left corner
    EXPECT_LT(brightest(0, 100, width, height), 100); // nothing drawn below it
    EXPECT_LT(brightest(260, 0, width, 20), 100);     // nor right of the text
}

TEST(SurveillanceImage, NotAFrameGivesNothing) {
    std::vector<BYTE> pixels(100);
    BITMAPINFOHEADER header;
    header.biWidth = 320;
    header.biHeight = 240;
    header.biBitCount = 24;
    EXPECT_TRUE(StampAndEncodeFrame(header, pixels.data(), pixels.size(), "x", 9).empty());
    header.biBitCount = 32;
    EXPECT_TRUE(StampAndEncodeFrame(header, pixels.data(), pixels.size(), "x", 9).empty());
}

} // namespace
