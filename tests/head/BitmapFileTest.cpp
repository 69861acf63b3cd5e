// BMP files of 24-bit pictures: sizes, headers, padded rows, and what other readers make of them.
#include "head/BitmapFile.h"
#include "head/PanoramaBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace corvanta::test;

namespace {

// Reads the whole file as bytes; a file that cannot be read yields an empty vector, which the size
// checks below then reject.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes at `at` as a little-endian unsigned number: 36 00 00 00 gives 54. The top byte
// is widened to 32 bits first, so that shifting it by 24 cannot reach the sign bit of an int.
std::uint32_t U32(const std::vector<BYTE>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// Fills width × height × 3 bytes with i*7 + i/3, cut to a byte (i = 4 gives 28 + 1 = 29). The
// values vary from byte to byte, so a swapped channel or row shows up in the comparisons.
std::vector<BYTE> Pattern(int width, int height) {
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>(i * 7 + i / 3);
    return pixels;
}

// What ImageMagick's identify makes of a file: "format width height depth class colourspace", "|",
// and the red, green and blue of the top-left and bottom-right pixels. Empty when the machine lacks
// identify.
std::string Identify(const std::string& path, int width, int height) {
    // One fx expression per channel for the pixels at (0,0) and (width-1,height-1), each scaled to
    // 0..255 and rounded.
    std::string corners;
    for (auto [x, y] : {std::pair{0, 0}, std::pair{width - 1, height - 1}})
        for (char channel : {'r', 'g', 'b'})
            corners +=
                " %[fx:round(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}." + channel + ")]";
    // Without an executable identify the check is skipped rather than failed.
    if (access("/usr/bin/identify", X_OK) != 0)
        return {};
    std::string out = RunProgram({"/usr/bin/identify", "-format", "%m %w %h %z %r|" + corners, path}).out;
    return out;
}

// Formats pixel x of a row counted from the buffer's start as " red green blue", where red is the
// third byte and blue the first, matching identify's output order.
std::string Rgb(const std::vector<BYTE>& pixels, int width, int x, int bottomUpRow) {
    const BYTE* p = &pixels[(static_cast<std::size_t>(bottomUpRow) * width + x) * 3];
    return " " + std::to_string(p[2]) + " " + std::to_string(p[1]) + " " + std::to_string(p[0]);
}

} // namespace

// Writes each case, then checks the raw header, the padding, and what Qt and identify read back.
TEST(BitmapFile, RowsArePaddedToFourBytesAndEveryReaderSeesThePixels) {
    struct Case {
        int width, height;
        std::uint32_t fileBytes;
    };
    // fileBytes is the 54-byte header plus the padded row size times height: 175 × 3 = 525 rounds
    // up to 528, and 528 × 144 = 76032; 3 × 3 = 9 rounds to 12, and 12 × 2 = 24.
    const Case cases[] = {
        {176, 144, 54 + 76032}, // 528-byte rows: byte for byte
        {175, 144, 54 + 76032}, // 525 bytes padded to 528
        {1, 1, 54 + 4},
        {3, 2, 54 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::string path = DataRoot() + "/p" + std::to_string(c.width) + ".bmp";
        const std::vector<BYTE> pixels = Pattern(c.width, c.height);
        ASSERT_TRUE(WriteBitmapFile(path, pixels.data(), c.width, c.height));
        const std::vector<BYTE> file = ReadAll(path);
        ASSERT_EQ(file.size(), c.fileBytes);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // Header fields: total size at 2, pixel offset at 10, info header size 40 at 14, width and
        // a positive height (bottom-up rows) at 18 and 22, one plane, 24 bits, no compression,
        // image size at 34, and zero resolution and palette counts at 38 to 50.
        EXPECT_EQ(U32(file, 2), c.fileBytes);
        EXPECT_EQ(U32(file, 10), 54u);
        EXPECT_EQ(U32(file, 14), 40u);
        EXPECT_EQ(U32(file, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(U32(file, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(file[26] | file[27] << 8, 1);
        EXPECT_EQ(file[28] | file[29] << 8, 24);
        EXPECT_EQ(U32(file, 30), 0u);
        EXPECT_EQ(U32(file, 34), c.fileBytes - 54);
        for (std::size_t at : {38, 42, 46, 50})
            EXPECT_EQ(U32(file, at), 0u);
        // Row size rounded up to a multiple of four; only when no padding is added does the pixel
        // area equal the buffer byte for byte.
        const std::size_t stride = (static_cast<std::size_t>(c.width) * 3 + 3) / 4 * 4;
        if (stride == static_cast<std::size_t>(c.width) * 3) {
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), file.begin() + 54));
        }

        QImageReader reader(QString::fromStdString(path));
        QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        EXPECT_EQ(image.depth(), 32); // Qt holds a 24-bit BMP as RGB32
        EXPECT_FALSE(image.hasAlphaChannel());
        // Bottom-up: the first row in the buffer is the picture's last.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Image row y from the top comes from buffer row height-1-y.
                const BYTE* p = &pixels[(static_cast<std::size_t>(c.height - 1 - y) * c.width + x) * 3];
                ASSERT_EQ(image.pixel(x, y), qRgb(p[2], p[1], p[0])) << x << "," << y;
            }

        // 24 bits: eight per channel, no palette.
        const std::string identified = Identify(path, c.width, c.height);
        if (!identified.empty()) {
            const std::string kind = identified.substr(0, identified.find('|'));
            // Keeps the text up to and including " DirectClass" (12 characters), dropping the
            // colourspace field.
            EXPECT_EQ(kind.substr(0, kind.find(" DirectClass") + 12),
                      "BMP3 " + std::to_string(c.width) + " " + std::to_string(c.height) + " 8 DirectClass");
            // The top-left pixel is buffer row height-1 and the bottom-right is buffer row 0.
            EXPECT_EQ(identified.substr(identified.find('|') + 1),
                      Rgb(pixels, c.width, 0, c.height - 1) + Rgb(pixels, c.width, c.width - 1, 0));
        }
    }
}

TEST(BitmapFile, AnExistingFileIsReplacedAndAFileThatCannotBeOpenedIsSkipped) {
    const std::string path = DataRoot() + "/old.bmp";
    std::ofstream(path) << std::string(100000, 'x');
    const std::vector<BYTE> pixels = Pattern(4, 4);
    ASSERT_TRUE(WriteBitmapFile(path, pixels.data(), 4, 4));
    // 4 × 3 = 12 bytes per row needs no padding, so 48 pixel bytes; the old 100000 bytes are gone,
    // not just overwritten at the front.
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 48u);
    EXPECT_FALSE(WriteBitmapFile(DataRoot() + "/no-such-folder/x.bmp", pixels.data(), 4, 4));
}

// The index, with at least two digits, goes before the last dot of the file name; a name without a
// dot gets the index and a dot in front of it.
TEST(BitmapFile, SnapshotsAreNamedBesideTheMosaic) {
    struct Case {
        const char* path;
        int index;
        const char* expected;
    };
    const Case cases[] = {
        {"/tmp/pano.bmp", 0, "/tmp/pano00.bmp"},
        {"/tmp/pano.bmp", 14, "/tmp/pano14.bmp"},
        {"/tmp/pano.bmp", 123, "/tmp/pano123.bmp"},
        {"/tmp/x.y.bmp", 3, "/tmp/x.y03.bmp"},
        {"/tmp/pano", 2, "/tmp/02.pano"},         // no "." in the name
        {"/tmp/a.b/pano", 1, "/tmp/a.b/01.pano"}, // a dot in the folder stays in the folder
        {"pano.bmp", 5, "pano05.bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanoramaSnapshotPath(c.path, c.index), c.expected) << c.path << " " << c.index;
}
