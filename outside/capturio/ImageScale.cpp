/*
 * Implements a centred nearest-neighbour zoom done in place and a box-averaging thumbnail.
 * ScaleData maps every destination row and column to a source index and reads from a per-thread
 * copy of the frame. CreateThumbnail reads the bitmap header and averages each destination pixel's
 * source block.
 */
#include "outside/capturio/ImageScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Largest side either function accepts; anything larger is refused.
constexpr int kMaxSide = 16384;

// Source index of each destination index for a magnification about the centre; -1 outside.
void BuildMap(std::vector<int>& map, int size, double factor) {
    map.resize(static_cast<std::size_t>(size));
    const double centre = size / 2.0;
    for (int i = 0; i < size; ++i) {
        // With size 4, factor 2 maps destinations 0..3 to sources 1,1,2,2. Factor 0.5 maps them to
        // -1,1,3,-1, so the edge pixels turn black.
        double source = std::floor((i + 0.5 - centre) / factor + centre);
        map[static_cast<std::size_t>(i)] = source >= 0.0 && source < size ? static_cast<int>(source) : -1;
    }
}

} // namespace

// width and height are only read; the frame keeps its size.
BOOL CImageScale::ScaleData(BYTE* data, int* width, int* height, float factor, int) {
    if (!data || !width || !height)
        return FALSE;
    const int w = *width;
    const int h = *height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || !std::isfinite(factor) || factor <= 0.0f)
        return FALSE;
    if (factor == 1.0f)
        return TRUE;
    // Scratch space per thread: the hook runs on every frame and keeps no other state.
    thread_local std::vector<BYTE> copy;
    thread_local std::vector<int> xs;
    thread_local std::vector<int> ys;
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    // The whole frame is copied first because the mapping reads rows and pixels that the loop has
    // already overwritten.
    copy.assign(data, data + row * h);
    BuildMap(xs, w, factor);
    BuildMap(ys, h, factor);
    for (int y = 0; y < h; ++y) {
        BYTE* out = data + row * y;
        // Rows and columns mapped to -1 lie outside the source and are painted black.
        if (ys[y] < 0) {
            std::memset(out, 0, row);
            continue;
        }
        const BYTE* in = copy.data() + row * ys[y];
        for (int x = 0; x < w; ++x, out += 3) {
            int sx = xs[x];
            if (sx < 0) {
                out[0] = out[1] = out[2] = 0;
            } else {
                out[0] = in[sx * 3];
                out[1] = in[sx * 3 + 1];
                out[2] = in[sx * 3 + 2];
            }
        }
    }
    return TRUE;
}

BOOL CImageScale::CreateThumbnail(BYTE* dest, const BYTE* frame, int width, int height) {
    if (!dest || !frame || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return FALSE;
    BITMAPINFOHEADER header;
    // memcpy rather than a cast, so the header may sit at any alignment.
    std::memcpy(&header, frame, sizeof header);
    const int sw = header.biWidth;
    const bool topDown = header.biHeight < 0;
    const int sh = topDown ? -header.biHeight : header.biHeight;
    if (header.biBitCount != 24 || sw <= 0 || sh <= 0 || sw > kMaxSide || sh > kMaxSide)
        return FALSE;
    const BYTE* pixels = frame + sizeof header;
    const std::size_t srcRow = static_cast<std::size_t>(sw) * 3;
    // Each destination pixel is the mean of the source pixels it covers.
    for (int y = 0; y < height; ++y) {
        // Shrinking 480 rows to 120 gives output row y the source rows 4y..4y+3. When enlarging,
        // max keeps at least one source row; for example, 100 columns to 300 gives column 0 only
        // source column 0.
        int y0 = static_cast<int>(static_cast<long long>(y) * sh / height);
        int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / height));
        for (int x = 0; x < width; ++x) {
            int x0 = static_cast<int>(static_cast<long long>(x) * sw / width);
            int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / width));
            unsigned sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                // A top-down source (negative biHeight) is read from its last row, so the output
                // stays bottom-up.
                int row = topDown ? sh - 1 - sy : sy;
                const BYTE* p = pixels + srcRow * row + static_cast<std::size_t>(x0) * 3;
                for (int sx = x0; sx < x1; ++sx, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
            BYTE* out = dest + (static_cast<std::size_t>(y) * width + x) * 3;
            out[0] = static_cast<BYTE>(sum[0] / n);
            out[1] = static_cast<BYTE>(sum[1] / n);
            out[2] = static_cast<BYTE>(sum[2] / n);
        }
    }
    return TRUE;
}
