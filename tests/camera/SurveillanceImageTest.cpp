// The archive frame of a grab: the stamp text, white at the top left of the decoded picture, and
// a JPEG that begins as the archive readers expect.
#include "camera/SurveillanceImage.h"

#include "common/JpegFile.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The plain way to the same picture: the whole frame converted to a top-down RGB image, stamped and
// encoded from it.
std::vector<BYTE> StampWholeFrame(const BITMAPINFOHEADER& header, const BYTE* pixels,
                                  const std::string& stamp, int points) {
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const BYTE* row =
            pixels + stride * static_cast<std::size_t>(header.biHeight > 0 ? height - 1 - y : y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    {
        QPainter painter(&image);
        QFont font("Verdana");
        font.setPointSize(points);
        painter.setFont(font);
        const QString text = QString::fromStdString(stamp);
        painter.setPen(Qt::black);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (dx != 0 || dy != 0)
                    painter.drawText(QRect(1 + dx, 1 + dy, width, height), Qt::AlignLeft | Qt::AlignTop,
                                     text);
        painter.setPen(Qt::white);
        painter.drawText(QRect(1, 1, width - 1, height - 1), Qt::AlignLeft | Qt::AlignTop, text);
    }
    std::vector<BYTE> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::copy_n(image.constScanLine(y), static_cast<std::size_t>(width) * 3,
                    &rgb[static_cast<std::size_t>(y) * width * 3]);
    std::vector<BYTE> jpeg(rgb.size() + 65536);
    jpeg.resize(JpegFile::RGBToJpegMemory(jpeg.data(), jpeg.size(), rgb.data(), static_cast<UINT>(width),
                                          static_cast<UINT>(height), TRUE, 75));
    return jpeg;
}

// A camera-like frame: gradients, a texture and noise, rows padded to 4 bytes.
std::vector<BYTE> TexturedFrame(int width, int height) {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3);
    std::vector<BYTE> pixels(stride * height);
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = static_cast<int>((noise >> 16) & 31) - 16;
            BYTE* p = &pixels[stride * y + 3 * x];
            p[0] = static_cast<BYTE>(std::clamp(x * 255 / width + n, 0, 255));
            p[1] = static_cast<BYTE>(std::clamp(y * 255 / height + n, 0, 255));
            p[2] = static_cast<BYTE>(std::clamp(((x / 8 + y / 8) % 2) * 160 + n + 40, 0, 255));
        }
    return pixels;
}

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

// The stamp drawn on the top rows only and the frame encoded where it lies give the picture of the
// whole-frame conversion, pixel for pixel, whichever size came before on the thread.
TEST(SurveillanceImage, SameDecodedPictureAsTheWholeFrameConversion) {
    struct Case {
        int width, height;
        bool bottomUp;
        int points;
        std::string stamp;
    };
    const Case cases[] = {
        {320, 240, true, 9, "2006-03-04 05:06:07.089  -  Gate"},
        {160, 120, false, 7, "2006-03-04 05:06:07.089  -  A suffix far wider than the picture"},
        {640, 480, true, 9, "2006-12-31 23:59:59.999  -  two\nlines"},
        {162, 100, true, 9, "2006-03-04 05:06:07.089"}, // rows padded to 4 bytes
        {64, 8, true, 9, "2006-03-04 05:06:07.089"},    // the stamp is taller than the picture
        {320, 240, true, 9, "2006-03-04 05:06:07.089  -  Gate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.stamp);
        const std::vector<BYTE> pixels = TexturedFrame(c.width, c.height);
        BITMAPINFOHEADER header{};
        header.biWidth = c.width;
        header.biHeight = c.bottomUp ? c.height : -c.height;
        header.biBitCount = 24;
        const std::vector<BYTE> ours =
            StampAndEncodeFrame(header, pixels.data(), pixels.size(), c.stamp, c.points);
        const std::vector<BYTE> plain = StampWholeFrame(header, pixels.data(), c.stamp, c.points);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(ours.empty());
        UINT w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        std::vector<BYTE> decodedOurs, decodedPlain;
        ASSERT_TRUE(JpegFile::JpegFileToRGB(nullptr, ours.data(), ours.size(), w1, h1, decodedOurs));
        ASSERT_TRUE(JpegFile::JpegFileToRGB(nullptr, plain.data(), plain.size(), w2, h2, decodedPlain));
        ASSERT_EQ(w1, w2);
        ASSERT_EQ(h1, h2);
        const auto differ = std::mismatch(decodedOurs.begin(), decodedOurs.end(), decodedPlain.begin());
        EXPECT_TRUE(differ.first == decodedOurs.end())
            << "first difference at pixel " << (differ.first - decodedOurs.begin()) / 3;
    }
}

TEST(SurveillanceImage, StampedPictureIsByteIdenticalToThePaintersOverManyStamps) {
    // Each millisecond a new text, texts that come again, suffixes, both fonts, a stamp that only
    // just fits and one that does not; the JPEGs are equal byte for byte only when the pictures are
    // (RowsToJpegMemory encodes as RGBToJpegMemory does).
    std::vector<std::string> stamps;
    for (int ms = 0; ms < 1000; ms += 37)
        stamps.push_back("2024-02-29 23:59:58." + std::string(ms < 100 ? (ms < 10 ? "00" : "0") : "") +
                         std::to_string(ms));
    stamps.push_back(stamps.front());
    stamps.push_back("2024-02-29 23:59:58.000  -  Gate 7 (north) & yard");
    stamps.push_back("2024-02-29 23:59:58.000  -  " + std::string(60, 'W'));
    stamps.push_back("2024-02-29 23:59:58.000  -  trailing   ");
    for (const int width : {640, 176})
        for (const int points : {9, 7}) {
            const int height = width * 3 / 4;
            std::vector<BYTE> pixels = TexturedFrame(width, height);
            BITMAPINFOHEADER header{};
            header.biWidth = width;
            header.biHeight = height;
            header.biBitCount = 24;
            for (std::size_t i = 0; i < stamps.size(); ++i) {
                SCOPED_TRACE(std::to_string(width) + " " + std::to_string(points) + " " + stamps[i]);
                pixels[i % pixels.size()] ^= 0x55; // another frame each time
                const std::vector<BYTE> ours =
                    StampAndEncodeFrame(header, pixels.data(), pixels.size(), stamps[i], points);
                ASSERT_FALSE(ours.empty());
                EXPECT_TRUE(ours == StampWholeFrame(header, pixels.data(), stamps[i], points));
            }
        }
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
