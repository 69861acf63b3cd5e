// capturio-probe from the shell: the device list and one grabbed frame as BMP and JPEG.
#include "tests/outside/capturio/CapturioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using corvanta::test::HelperPath;
using corvanta::test::RunProgram;

namespace {

// Index of synthetic:0 in the probe's list ("index<TAB>name<TAB>path<TAB>sizes").
int SyntheticIndex(const std::string& list) {
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("\tCorvanta Test Camera\tsynthetic:0\t") != std::string::npos)
            return std::stoi(line);
    }
    return -1;
}

} // namespace

TEST(CapturioProbe, ListsTheSyntheticCameraAndGrabsAFrame) {
    const std::string probe = HelperPath("capturio-probe");
    auto list = RunProgram({probe, "--list"});
    EXPECT_EQ(list.status, 0);
    int index = SyntheticIndex(list.out);
    ASSERT_GE(index, 0) << list.out;
    EXPECT_NE(list.out.find("320x240"), std::string::npos);

    // BMP: 54-byte head, 320x240 at 24 bits, the disc in the tracker's colour.
    const std::string bmp = corvanta::test::DataRoot() + "/out.bmp";
    ASSERT_EQ(RunProgram({probe, "--grab", std::to_string(index), bmp}).status, 0);
    std::ifstream file(bmp, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 54u + 320 * 240 * 3);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes.data() + 14, sizeof header);
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 240);
    EXPECT_EQ(header.biBitCount, 24);
    capturio::test::Disc disc =
        capturio::test::FindDisc(reinterpret_cast<const BYTE*>(bytes.data() + 54), 320, 240);
    EXPECT_GT(disc.count, 1000);
    EXPECT_NEAR(disc.meanHue, 205, 5);

    // JPEG: readable, same size, the disc's hue survives compression.
    const std::string jpg = corvanta::test::DataRoot() + "/out.jpg";
    ASSERT_EQ(RunProgram({probe, "--grab", std::to_string(index), jpg}).status, 0);
    QImage image(QString::fromStdString(jpg));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 240);
    QColor centre = image.pixelColor(160, 120);
    BYTE bgr[3] = {static_cast<BYTE>(centre.blue()), static_cast<BYTE>(centre.green()),
                   static_cast<BYTE>(centre.red())};
    int h, s, v;
    capturio::test::PixelHsv(bgr, h, s, v);
    EXPECT_NEAR(h, 205, 5);

    EXPECT_EQ(
        RunProgram({probe, "--grab", std::to_string(index), corvanta::test::DataRoot() + "/out.png"}).status,
        2);
    EXPECT_EQ(RunProgram({probe, "--grab", "999", bmp}).status, 1);
    EXPECT_EQ(RunProgram({probe}).status, 2);
}
