// The doubling of a picture for the print preview.
#include "player/DoubleImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each grey value becomes one pixel of three equal bytes, and rows are laid end to end, so a row
// is width * 3 bytes with no padding.
std::vector<BYTE> Grey(const std::vector<std::vector<int>>& rows) {
    std::vector<BYTE> image;
    for (const auto& row : rows)
        for (int v : row)
            image.insert(image.end(), 3, static_cast<BYTE>(v));
    return image;
}

} // namespace

TEST(DoubleImageTest, EdgesTakeTheMeanOfTheCloserPair) {
    const auto source = Grey({{0, 0, 0}, {0, 255, 255}, {0, 255, 255}});
    // The output is prefilled with 7, a value no check expects, so a pixel the function leaves
    // unwritten would show.
    std::vector<BYTE> out(6 * 6 * 3, 7);
    DoubleImage(source.data(), 3, 3, out.data());
    // Reads only the first byte of pixel (row, column) in the six-pixel-wide output; in a grey
    // source the three channels are equal.
    auto at = [&](int row, int column) { return static_cast<int>(out[(row * 6 + column) * 3]); };
    EXPECT_EQ(at(1, 1), 0);
    EXPECT_EQ(at(1, 2), 63);
    EXPECT_EQ(at(0, 3), 42);
    // Every output pixel is set: corners take the source's last pixel.
    EXPECT_EQ(at(4, 4), 255);
    EXPECT_EQ(at(5, 5), 255);
    EXPECT_EQ(at(0, 0), 0);
}

TEST(DoubleImageTest, OneColourStaysThatColourEverywhere) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{3, 3}, {5, 4}, {2, 7}, {1, 1}, {8, 2}}) {
        std::vector<BYTE> source;
        for (int i = 0; i < w * h; ++i)
            source.insert(source.end(), {10, 200, 77});
        // The output is twice the width and twice the height, so four output pixels for each
        // source pixel at three bytes each; a 1x1 source gives 2x2.
        std::vector<BYTE> out(static_cast<std::size_t>(4 * w * h * 3), 0);
        DoubleImage(source.data(), w, h, out.data());
        for (std::size_t i = 0; i < out.size(); i += 3) {
            ASSERT_EQ(out[i], 10) << w << "x" << h << " at " << i / 3;
            ASSERT_EQ(out[i + 1], 200) << w << "x" << h << " at " << i / 3;
            ASSERT_EQ(out[i + 2], 77) << w << "x" << h << " at " << i / 3;
        }
    }
}
