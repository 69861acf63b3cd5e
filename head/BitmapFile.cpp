/*
 * Writes a 24-bit uncompressed BMP: a 54-byte header (a 14-byte file header and a 40-byte info
 * header), then the pixel rows, each padded with zeros to a multiple of four bytes.
 */
#include "head/BitmapFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Little-endian, as every BMP header field is.
void Put16(BYTE* at, std::uint16_t value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

void Put32(BYTE* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool WriteBitmapFile(const std::string& path, const BYTE* pixels, int width, int height) {
    if (width < 0 || height < 0)
        return false;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 3;
    // Width 5 gives rowBytes 15 and stride 16, so each row gets one zero byte.
    const std::uint64_t stride = (rowBytes + 3) / 4 * 4;
    const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(height);
    // The header's sizes are 32-bit.
    if (imageBytes > 0xFFFFFFFFull - 54 || (imageBytes > 0 && !pixels))
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;

    BYTE header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, static_cast<std::uint32_t>(54 + imageBytes));
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<std::uint32_t>(width));
    // A positive height means the file's first row is shown at the bottom, so rows are written in
    // the order given.
    Put32(header + 22, static_cast<std::uint32_t>(height));
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, static_cast<std::uint32_t>(imageBytes));
    bool ok = std::fwrite(header, 1, sizeof header, file.get()) == sizeof header;

    if (ok && imageBytes > 0) {
        // Unpadded rows can go out in one write; otherwise each row is copied into a zeroed buffer
        // of stride bytes.
        if (stride == rowBytes) {
            ok = std::fwrite(pixels, 1, imageBytes, file.get()) == imageBytes;
        } else {
            std::vector<BYTE> row(stride, 0);
            for (int y = 0; ok && y < height; ++y) {
                std::memcpy(row.data(), pixels + rowBytes * static_cast<std::uint64_t>(y), rowBytes);
                ok = std::fwrite(row.data(), 1, stride, file.get()) == stride;
            }
        }
    }
    // release hands the FILE to fclose so the unique_ptr does not close it again, and a failed
    // close also fails the call.
    return std::fclose(file.release()) == 0 && ok;
}
