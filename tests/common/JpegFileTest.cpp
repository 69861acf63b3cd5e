/*
 * Encodes synthetic RGB frames with RGBToJpegMemory, RGBToJpegFile or RowsToJpegMemory, decodes
 * them back through the JpegFileToRGB overloads, and checks that the result differs from the
 * original by a PSNR above 30 dB, since JPEG is lossy. A direct libjpeg header read counts the
 * colour components each encode wrote. Other tests pin down several behaviours: the power-of-two
 * reduction for bounded decodes, refusal of damaged input and undersized buffers, sentinel bytes
 * past every output area, the row and pixel helpers, and concurrent use from four threads. Files
 * are written under the test data root.
 */
#include "common/JpegFile.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include <jpeglib.h>

namespace {

// A smooth picture with some texture, different for every seed.
std::vector<BYTE> Frame(UINT width, UINT height, int seed = 0) {
    // The frame is packed top-down RGB, three bytes per pixel; std::size_t{width} widens the
    // product before multiplying, so UINT arithmetic cannot wrap.
    std::vector<BYTE> image(std::size_t{width} * height * 3);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            BYTE* p = &image[(std::size_t{y} * width + x) * 3];
            // Red ramps across x and green down y, each shifted by the seed and wrapped to a byte
            // by the mask; at x = 176 of width 352 with seed 0, red is 176 * 255 / 352 = 127.
            p[0] = static_cast<BYTE>((x * 255 / width + seed * 37) & 0xFF);
            p[1] = static_cast<BYTE>((y * 255 / height + seed * 11) & 0xFF);
            // Blue follows a sine along the diagonal and stays within 128 ± 60, so the cast never
            // clips.
            p[2] = static_cast<BYTE>(128 + 60 * std::sin((x + y + seed) / 9.0));
        }
    return image;
}

// Returns the peak signal-to-noise ratio in decibels over every byte; only a's size is read, so b
// must be at least as long.
double Psnr(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // Identical inputs give mse 0, where the logarithm would be infinite, so 99 is returned
    // instead; an mse of 65.025 gives 10 * log10(65025 / 65.025) = 30 dB, the threshold the tests
    // use.
    double mse = sum / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<BYTE> Encode(const std::vector<BYTE>& image, UINT width, UINT height, BOOL color = TRUE) {
    // The area allows the raw pixel size plus 4096 bytes of headroom; RGBToJpegMemory returns the
    // bytes written, or 0 on failure, so a failed encode leaves an empty vector.
    std::vector<BYTE> area(image.size() + 4096);
    std::size_t n =
        JpegFile::RGBToJpegMemory(area.data(), area.size(), image.data(), width, height, color, 75);
    area.resize(n);
    return area;
}

std::string Path(const std::string& name) {
    return corvanta::test::DataRoot() + "/" + name;
}

void WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads only the header with libjpeg from memory and reports num_components: 3 for a colour
// encode, 1 for grey. The standard error manager ends the process on a libjpeg error, so this is
// only given data the encoder produced.
int Components(const std::vector<BYTE>& jpeg) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    int n = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    return n;
}

} // namespace

TEST(JpegFile, ColourRoundTripsThroughMemoryAndFile) {
    const UINT w = 352, h = 288;
    auto image = Frame(w, h);
    auto jpeg = Encode(image, w, h);
    ASSERT_GT(jpeg.size(), 0u);
    EXPECT_EQ(Components(jpeg), 3);

    UINT dw = 0, dh = 0;
    // The vector overload resizes its output to width * height * 3 whatever its starting size.
    std::vector<BYTE> decoded(10); // too small: enlarged
    // A null file name selects the memory source given by pointer and length.
    ASSERT_TRUE(JpegFile::JpegFileToRGB(nullptr, jpeg.data(), jpeg.size(), dw, dh, decoded));
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    ASSERT_EQ(decoded.size(), image.size());
    EXPECT_GT(Psnr(image, decoded), 30.0);

    const std::string path = Path("frame.jpg");
    ASSERT_TRUE(JpegFile::RGBToJpegFile(path, image.data(), w, h, TRUE, 75));
    ASSERT_TRUE(JpegFile::GetJPGDimensions(path, dw, dh));
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    std::vector<BYTE> fromFile(image.size());
    // This overload decodes into a caller buffer of the given byte size; its last argument is the
    // row width in pixels and sets the row stride, as the buffer test below shows.
    ASSERT_TRUE(JpegFile::JpegFileToRGB(path, fromFile.data(), fromFile.size(), dw));
    EXPECT_GT(Psnr(image, fromFile), 30.0);
    // A file name with no memory source decodes from disk into the vector, and the result must
    // equal the buffer-based decode byte for byte.
    ASSERT_TRUE(JpegFile::JpegFileToRGB(path.c_str(), nullptr, 0, dw, dh, decoded));
    EXPECT_EQ(decoded, fromFile);
}

TEST(JpegFile, ABoundedDecodeReducesByTheLeastPowerOfTwoOrFails) {
    const UINT w = 352, h = 288;
    const auto jpeg = Encode(Frame(w, h), w, h);
    struct Case {
        UINT maxSide;
        bool decoded;
        UINT width, height;
    };
    // maxSide bounds the larger side, with 0 meaning no bound, and the decoder takes the least
    // power-of-two reduction that fits: 351 halves the image to 176x144, and 100 needs a quarter,
    // giving 88x72. 44 fits at an eighth, giving 44x36, while 43 fails and must leave zero sizes
    // and an empty vector.
    const Case cases[] = {{0, true, 352, 288},   {352, true, 352, 288}, {351, true, 176, 144},
                          {176, true, 176, 144}, {100, true, 88, 72},   {44, true, 44, 36},
                          {43, false, 0, 0}};
    for (const Case& c : cases) {
        // The sizes start at 1, so the zeros expected on failure prove the decoder reset them.
        UINT dw = 1, dh = 1;
        std::vector<BYTE> decoded;
        EXPECT_EQ(JpegFile::JpegFileToRGB(nullptr, jpeg.data(), jpeg.size(), dw, dh, decoded, c.maxSide),
                  c.decoded ? TRUE : FALSE)
            << c.maxSide;
        EXPECT_EQ(dw, c.width) << c.maxSide;
        EXPECT_EQ(dh, c.height) << c.maxSide;
        EXPECT_EQ(decoded.size(), std::size_t{c.width} * c.height * 3) << c.maxSide;
    }
}

TEST(JpegFile, GreyEncodingHasOneComponentAndDecodesToEqualChannels) {
    const UINT w = 64, h = 48;
    auto image = Frame(w, h, 3);
    // FALSE asks for a one-component greyscale encode.
    auto jpeg = Encode(image, w, h, FALSE);
    ASSERT_GT(jpeg.size(), 0u);
    EXPECT_EQ(Components(jpeg), 1);

    UINT dw = 0, dh = 0;
    std::vector<BYTE> decoded;
    ASSERT_TRUE(JpegFile::JpegFileToRGB(nullptr, jpeg.data(), jpeg.size(), dw, dh, decoded));
    auto grey = image;
    // The original is converted to grey in place, so the PSNR compares grey with grey.
    JpegFile::MakeGrayScale(grey.data(), w, h);
    // A grey JPEG still decodes to three bytes per pixel, all three equal.
    for (std::size_t i = 0; i < decoded.size(); i += 3) {
        ASSERT_EQ(decoded[i], decoded[i + 1]);
        ASSERT_EQ(decoded[i], decoded[i + 2]);
    }
    EXPECT_GT(Psnr(grey, decoded), 30.0);

    // Larger than the old fixed work buffer (352 x 288 x 3 + 100 bytes of grey pixels).
    auto big = Frame(640, 480);
    EXPECT_EQ(Components(Encode(big, 640, 480, FALSE)), 1);
}

TEST(JpegFile, MemoryEncodingNeverWritesPastItsArea) {
    const BYTE pixel[3] = {200, 30, 90};
    // Everything past the 4096 bytes passed as capacity holds 0xAB, so any write beyond the stated
    // area changes a sentinel.
    std::vector<BYTE> area(4096 + 64, 0xAB);
    std::size_t full = JpegFile::RGBToJpegMemory(area.data(), 4096, pixel, 1, 1, TRUE, 75);
    ASSERT_GT(full, 100u); // headers and tables included
    // A complete stream starts with the FF D8 start marker and ends with the FF D9 end marker.
    EXPECT_EQ(area[0], 0xFF);
    EXPECT_EQ(area[1], 0xD8);
    EXPECT_EQ(area[full - 2], 0xFF);
    EXPECT_EQ(area[full - 1], 0xD9);
    for (std::size_t i = full; i < area.size(); ++i)
        ASSERT_EQ(area[i], 0xAB) << i;

    // A capacity of full - 1 is one byte short of this very encode, so it must fail with 0 rather
    // than truncate. Each failure must set LastError and leave every byte from the capacity onward
    // untouched.
    for (std::size_t capacity : {full - 1, std::size_t{10}, std::size_t{1}}) {
        SCOPED_TRACE(capacity);
        std::vector<BYTE> small(capacity + 64, 0xAB);
        EXPECT_EQ(JpegFile::RGBToJpegMemory(small.data(), capacity, pixel, 1, 1, TRUE, 75), 0u);
        for (std::size_t i = capacity; i < small.size(); ++i)
            ASSERT_EQ(small[i], 0xAB) << i;
        EXPECT_FALSE(JpegFile::LastError().empty());
    }
    // Null pixels and a zero width are refused with 0.
    EXPECT_EQ(JpegFile::RGBToJpegMemory(area.data(), area.size(), nullptr, 1, 1, TRUE, 75), 0u);
    EXPECT_EQ(JpegFile::RGBToJpegMemory(area.data(), area.size(), pixel, 0, 1, TRUE, 75), 0u);
}

TEST(JpegFile, DamagedInputFailsCleanly) {
    const UINT w = 96, h = 64;
    auto jpeg = Encode(Frame(w, h), w, h);
    ASSERT_GT(jpeg.size(), 200u);
    std::vector<BYTE> noise(500);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<BYTE>(i * 7919 >> 3);
    // Each case holds either a prefix of a valid encode or bytes that are not a JPEG: one is cut
    // in the entropy data, one lacks the two-byte end marker, and one is cut at byte 40, inside
    // the headers.
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"truncated in the data", {jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)}},
        {"without its end marker", {jpeg.begin(), jpeg.end() - 2}},
        {"truncated in the header", {jpeg.begin(), jpeg.begin() + 40}},
        {"not a JPEG", noise},
        {"a lone start marker", {0xFF, 0xD8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs start non-empty and non-zero, so the test sees that a failure clears the
        // vector and zeroes the width.
        UINT dw = 9, dh = 9;
        std::vector<BYTE> decoded(16, 1);
        EXPECT_FALSE(JpegFile::JpegFileToRGB(nullptr, c.bytes.data(), c.bytes.size(), dw, dh, decoded));
        EXPECT_TRUE(decoded.empty());
        EXPECT_EQ(dw, 0u);
        EXPECT_FALSE(JpegFile::LastError().empty());

        const std::string path = Path("bad.jpg");
        // The same bytes go to disk so the file-reading overload is held to the same refusal.
        WriteFile(path, c.bytes);
        std::vector<BYTE> buffer(std::size_t{w} * h * 3);
        EXPECT_FALSE(JpegFile::JpegFileToRGB(path, buffer.data(), buffer.size(), w));
    }
    UINT dw = 0, dh = 0;
    std::vector<BYTE> decoded;
    // Having neither data nor a name, a missing file, and a folder that does not exist must each
    // fail by returning FALSE.
    EXPECT_FALSE(JpegFile::JpegFileToRGB(nullptr, nullptr, 0, dw, dh, decoded));
    EXPECT_FALSE(JpegFile::JpegFileToRGB(Path("missing.jpg").c_str(), nullptr, 0, dw, dh, decoded));
    EXPECT_FALSE(JpegFile::GetJPGDimensions(Path("missing.jpg"), dw, dh));
    EXPECT_FALSE(JpegFile::RGBToJpegFile(Path("no/such/folder.jpg"), jpeg.data(), 1, 1, TRUE, 75));
}

TEST(JpegFile, DecodingChecksTheCallersBuffer) {
    const UINT w = 40, h = 30;
    const std::string path = Path("small.jpg");
    ASSERT_TRUE(JpegFile::RGBToJpegFile(path, Frame(w, h).data(), w, h, TRUE, 90));
    const std::size_t exact = std::size_t{w} * h * 3;
    // The 64 extra bytes of 0xAB reveal any write past the capacity given.
    std::vector<BYTE> buffer(exact + 64, 0xAB);
    // A capacity one byte short, or a row width below the image width, is refused before anything
    // is written, as the whole buffer keeps its fill.
    EXPECT_FALSE(JpegFile::JpegFileToRGB(path, buffer.data(), exact - 1, w));
    EXPECT_FALSE(JpegFile::JpegFileToRGB(path, buffer.data(), exact, w - 1)); // narrower rows
    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xAB) << i;
    // An exact capacity and width succeed and touch nothing past exact bytes.
    EXPECT_TRUE(JpegFile::JpegFileToRGB(path, buffer.data(), exact, w));
    for (std::size_t i = exact; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xAB) << i;
    // Wider rows than the image: each row lands at its own stride.
    std::vector<BYTE> wide(std::size_t{w + 10} * 3 * h);
    EXPECT_TRUE(JpegFile::JpegFileToRGB(path, wide.data(), wide.size(), w + 10));
    // Row 1 of the packed decode, bytes w * 3 up to w * 6, must match row 1 of the wide decode,
    // which starts at (w + 10) * 3.
    EXPECT_TRUE(std::equal(buffer.begin() + w * 3, buffer.begin() + w * 6, wide.begin() + (w + 10) * 3));
}

// Rows handed over one by one, bottom-up and blue first, give the very bytes of the packed top-down
// RGB picture; a missing row or area fails.
TEST(JpegFile, RowsWhereTheyLieEncodeLikeThePackedPicture) {
    const UINT width = 96, height = 40;
    const std::vector<BYTE> rgb = Frame(width, height, 3);
    // The same picture is stored bottom-up with each pixel's bytes reversed.
    std::vector<BYTE> bgrBottomUp(rgb.size());
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const BYTE* from = &rgb[(std::size_t{y} * width + x) * 3];
            BYTE* to = &bgrBottomUp[(std::size_t{height - 1 - y} * width + x) * 3];
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    std::vector<const BYTE*> rows(height);
    // rows[y] points at picture row y, which lies at bottom-up index height - 1 - y, so the
    // encoder is handed rows top to bottom.
    for (UINT y = 0; y < height; ++y)
        rows[y] = &bgrBottomUp[std::size_t{height - 1 - y} * width * 3];
    std::vector<BYTE> area(rgb.size() + 65536);
    const std::size_t size =
        JpegFile::RowsToJpegMemory(area.data(), area.size(), rows.data(), width, height, TRUE, 75);
    ASSERT_GT(size, 0u);
    area.resize(size);
    // The row-wise encode must be byte-identical to the packed encode of the same picture at the
    // same quality.
    EXPECT_EQ(area, Encode(rgb, width, height));

    std::vector<BYTE> again(rgb.size() + 65536);
    // A single null row pointer, or a null row table, makes RowsToJpegMemory return 0.
    rows[7] = nullptr;
    EXPECT_EQ(JpegFile::RowsToJpegMemory(again.data(), again.size(), rows.data(), width, height, TRUE, 75),
              0u);
    EXPECT_EQ(JpegFile::RowsToJpegMemory(again.data(), again.size(), nullptr, width, height, TRUE, 75), 0u);
}

TEST(JpegFile, RowAndPixelHelpers) {
    for (UINT rows : {1u, 3u, 4u}) {
        SCOPED_TRACE(rows);
        std::vector<BYTE> image(rows * 6);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<BYTE>(i);
        auto flipped = image;
        // VertFlipBuf takes bytes per row and a row count and swaps row r with row rows - 1 - r;
        // with 3 rows the middle row stays put, and a single row is unchanged.
        ASSERT_TRUE(JpegFile::VertFlipBuf(flipped.data(), 6, rows));
        for (UINT r = 0; r < rows; ++r)
            EXPECT_TRUE(std::equal(image.begin() + r * 6, image.begin() + r * 6 + 6,
                                   flipped.begin() + (rows - 1 - r) * 6));
    }
    EXPECT_FALSE(JpegFile::VertFlipBuf(nullptr, 6, 2));

    auto image = Frame(5, 3);
    auto swapped = image;
    // BGRFromRGB swaps the first and third byte of each pixel, so a second call restores the
    // image.
    ASSERT_TRUE(JpegFile::BGRFromRGB(swapped.data(), 5, 3));
    EXPECT_EQ(swapped[0], image[2]);
    EXPECT_EQ(swapped[2], image[0]);
    JpegFile::BGRFromRGB(swapped.data(), 5, 3);
    EXPECT_EQ(swapped, image);
    EXPECT_FALSE(JpegFile::BGRFromRGB(nullptr, 5, 3));

    BYTE grey[6] = {255, 0, 0, 10, 20, 30};
    // Each pixel's three bytes become one luma value, truncated rather than rounded: 0.299 * 255 =
    // 76.245 becomes 76.
    ASSERT_TRUE(JpegFile::MakeGrayScale(grey, 2, 1));
    EXPECT_EQ(grey[0], 76); // (int)(0.299 * 255)
    EXPECT_EQ(grey[2], 76);
    EXPECT_EQ(grey[3], 18); // (int)(2.99 + 11.74 + 3.42)

    // Two rows of two pixels, 8 bytes apart in the source; 4-byte aligned rows are 8 bytes too.
    const BYTE source[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // PackRows takes the width, the height and the source stride, and drops the two padding bytes
    // of each row. AlignRows pads each 6-byte row to the next multiple of 4, here 8, and reports
    // that stride, so it rebuilds the source exactly.
    auto packed = JpegFile::PackRows(source, 2, 2, 8);
    EXPECT_EQ(packed, (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    UINT stride = 0;
    auto aligned = JpegFile::AlignRows(packed.data(), 2, 2, stride);
    EXPECT_EQ(stride, 8u);
    EXPECT_EQ(aligned, std::vector<BYTE>(std::begin(source), std::end(source)));
    EXPECT_TRUE(JpegFile::PackRows(nullptr, 2, 2, 8).empty());
}

TEST(JpegFile, ThreadsEncodeAtOnce) {
    const UINT w = 160, h = 120;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed; a thread that returns early on
    // failure leaves 0.0, which fails the final check.
    std::vector<double> psnr(4, 0.0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &psnr] {
            auto image = Frame(w, h, t * 5 + 1);
            double worst = 99;
            for (int round = 0; round < 10; ++round) {
                UINT dw = 0, dh = 0;
                std::vector<BYTE> decoded;
                // Even threads go through memory, and odd threads use a file named after their own
                // index, so no two threads share a file.
                if (t % 2 == 0) {
                    auto jpeg = Encode(image, w, h, TRUE);
                    if (!JpegFile::JpegFileToRGB(nullptr, jpeg.data(), jpeg.size(), dw, dh, decoded))
                        return;
                } else {
                    const std::string path = Path("thread" + std::to_string(t) + ".jpg");
                    if (!JpegFile::RGBToJpegFile(path, image.data(), w, h, TRUE, 75) ||
                        !JpegFile::JpegFileToRGB(path.c_str(), nullptr, 0, dw, dh, decoded))
                        return;
                }
                // The two flips cancel out, but they run VertFlipBuf alongside other threads'
                // encodes and decodes.
                JpegFile::VertFlipBuf(decoded.data(), w * 3, h);
                JpegFile::VertFlipBuf(decoded.data(), w * 3, h);
                // Only the worst PSNR of the ten rounds is kept.
                worst = std::min(worst, Psnr(image, decoded));
            }
            psnr[static_cast<std::size_t>(t)] = worst;
        });
    for (auto& t : threads)
        t.join();
    for (double p : psnr)
        EXPECT_GT(p, 30.0);
}
