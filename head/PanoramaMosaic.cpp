/*
 * Holds the panorama mosaic as padded bottom-up pixel rows with one accumulated weight per pixel,
 * and changes it pixel by pixel. Create or CreatePreview replaces the buffers. Compose blends a
 * snapshot's projected frame in, or takes it out, using the sphere's border weights. FillHoles
 * then copies colours into pixels whose weight is 0, and DrawCornerStrokes marks a snapshot's
 * corners. Pixels that would fall outside the buffer are counted in a PanoramaIndexErrors instead
 * of being written.
 */
#include "head/PanoramaMosaic.h"

#include "head/PanoramaSphere.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const BYTE kBlack[3] = {0, 0, 0};

// Rounds up to a multiple of 4 in 64 bits so a width near the int limit does not overflow first:
// 641 gives 644.
int PaddedRow(int width) {
    return static_cast<int>((static_cast<std::int64_t>(width) + 3) / 4 * 4);
}

bool IsKey(const BYTE* p) {
    return std::memcmp(p, CPanoramaMosaic::kKey, 3) == 0;
}

} // namespace

void PanoramaIndexErrors::Add(long index, long size, int u, int v) {
    // Only the first error's text is kept; later ones only raise the count.
    if (count++ == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "Index:%ld not in [0, %ld), Col:%d Row:%d", index, size, u, v);
        first = text;
    }
}

const BYTE* CPanoramaMosaic::DrawColour(const BYTE* pixel, const BYTE*& lastNonKey) {
    // Key-coloured frame pixels take the last non-key colour met in this scan, and black until one
    // is met.
    if (!IsKey(pixel))
        lastNonKey = pixel;
    return lastNonKey ? lastNonKey : kBlack;
}

void CPanoramaMosaic::Create(int width, int height) {
    const int row = PaddedRow(width);
    const std::size_t count = static_cast<std::size_t>(row) * static_cast<std::size_t>(height);
    // The new buffers are built before the swap, so an allocation failure leaves the old mosaic in
    // place.
    std::vector<BYTE> pixels(count * 3, 0);
    std::vector<std::uint16_t> weights(count, 0);
    m_pixels.swap(pixels);
    m_weights.swap(weights);
    m_width = width;
    m_row = row;
    m_height = height;
    m_preview = false;
}

void CPanoramaMosaic::CreatePreview(int width, int height) {
    const int row = PaddedRow(width);
    std::vector<BYTE> pixels(static_cast<std::size_t>(row) * static_cast<std::size_t>(height) * 3, 0);
    m_pixels.swap(pixels);
    m_width = width;
    m_row = row;
    m_height = height;
    m_preview = true;
}

const BYTE* CPanoramaMosaic::PixelAt(int column, int row) const {
    // Bounds are checked against the padded row, so the padding columns past Width() are still
    // returned.
    if (column < 0 || column >= m_row || row < 0 || row >= m_height)
        return nullptr;
    return m_pixels.data() + (static_cast<std::size_t>(row) * m_row + column) * 3;
}

void CPanoramaMosaic::Compose(const PanoramaSnapshot& snapshot, const CPanoramaSphere& sphere,
                              PanoramaCompose mode, PanoramaIndexErrors& errors) {
    if (m_preview || m_pixels.empty())
        return;
    const float r = sphere.Radius();
    const int pixelCount = sphere.Width() * sphere.Height();
    if (snapshot.points.size() < static_cast<std::size_t>(pixelCount) ||
        snapshot.frame.size() < static_cast<std::size_t>(pixelCount) * 3)
        return;
    const std::int16_t* borderWeights = sphere.BorderWeights().data();
    const long size = static_cast<long>(m_row) * m_height;
    const BYTE* lastNonKey = nullptr;
    for (int p = 0; p < pixelCount; ++p) {
        const PanoramaPoint& point = snapshot.points[static_cast<std::size_t>(p)];
        if (!(-r < point.x && point.x < r && -r < point.y && point.y < r))
            continue;
        const int u = PanoramaTrunc(point.x), v = PanoramaTrunc(point.y);
        const BYTE* colour = DrawColour(&snapshot.frame[static_cast<std::size_t>(p) * 3], lastNonKey);
        // Checked by column and row: a column past the row's end must not land on the next row.
        const long column = static_cast<long>(u) + m_width / 2;
        const long row = static_cast<long>(v) + m_height / 2;
        const long t = column + row * m_row;
        if (column < 0 || column >= m_row || row < 0 || row >= m_height) {
            errors.Add(t, size, u, v);
            continue;
        }
        BYTE* target = &m_pixels[static_cast<std::size_t>(t) * 3];
        std::uint16_t& accumulated = m_weights[static_cast<std::size_t>(t)];
        const int a = accumulated;
        const int w = borderWeights[p];
        // Add keeps a weighted mean: a 2, w 1, a channel of 90 and a colour of 120 give (180 +
        // 120) / 3 = 100, with weight 3.
        if (mode == PanoramaCompose::Add) {
            const int s = a + w;
            for (int c = 0; c < 3; ++c)
                target[c] = static_cast<BYTE>((target[c] * a + colour[c] * w) / s);
            accumulated = static_cast<std::uint16_t>(s);
        } else {
            // Remove inverts Add: from 100 with a 3 and w 1, the same colour gives (300 - 120 + 1)
            // / 2 = 90, with weight 2. When no weight would remain, the pixel turns back to the
            // key colour.
            const int d = a - w;
            if (d <= 0) {
                std::memcpy(target, kKey, 3);
                accumulated = 0;
            } else {
                // The rounding term can carry a full channel past 255.
                for (int c = 0; c < 3; ++c)
                    target[c] =
                        static_cast<BYTE>(std::clamp((target[c] * a - colour[c] * w + w) / d, 0, 255));
                accumulated = static_cast<std::uint16_t>(d);
            }
        }
    }
}

void CPanoramaMosaic::FillHoles() {
    if (m_preview)
        return;
    static const int kEven[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    static const int kOdd[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
    for (int b = 0; b < m_height; ++b) {
        for (int a = 0; a < m_row; ++a) {
            const std::size_t at = static_cast<std::size_t>(b) * m_row + a;
            if (m_weights[at] != 0)
                continue;
            // The neighbour order alternates with the pixel's checkerboard parity: even pixels
            // look right first, odd ones look up first.
            const int(*directions)[2] = (a + b) % 2 == 0 ? kEven : kOdd;
            bool filled = false;
            for (int distance = 1; distance <= 2 && !filled; ++distance) {
                for (int i = 0; i < 8 && !filled; ++i) {
                    const int x = a + directions[i][0] * distance, y = b + directions[i][1] * distance;
                    if (x < 0 || x >= m_row || y < 0 || y >= m_height)
                        continue;
                    const std::size_t from = static_cast<std::size_t>(y) * m_row + x;
                    // A filled pixel keeps weight 0, so it is never used as a source for later
                    // holes in this pass. Distance 2 only doubles the same eight directions.
                    if (m_weights[from] == 0)
                        continue;
                    std::memcpy(&m_pixels[at * 3], &m_pixels[from * 3], 3);
                    filled = true;
                }
            }
        }
    }
}

void CPanoramaMosaic::DrawCornerStrokes(const PanoramaSnapshot& snapshot) {
    const float ax = std::fabs(snapshot.x), ay = std::fabs(snapshot.y);
    // The colour comes from the snapshot's place, capped at 255: at (30, -100) it is {100, 30,
    // 125}.
    const BYTE colour[3] = {static_cast<BYTE>(PanoramaTrunc(std::min(ay, 255.0f))),
                            static_cast<BYTE>(PanoramaTrunc(std::min(ax, 255.0f))),
                            static_cast<BYTE>(255 - PanoramaTrunc(std::min(ax + ay, 255.0f)))};
    // From each corner along its row, its column and the diagonal into the snapshot.
    static const int kInto[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int corner = 0; corner < 4; ++corner) {
        const long column = static_cast<long>(PanoramaTrunc(snapshot.corners[corner].x)) + m_width / 2;
        const long row = static_cast<long>(PanoramaTrunc(snapshot.corners[corner].y)) + m_height / 2;
        // Each corner draws 10 pixels, itself included, along its row, its column and a diagonal,
        // and each pixel is clipped on its own.
        const int dx = kInto[corner][0], dy = kInto[corner][1];
        const int strokes[3][2] = {{dx, 0}, {0, dy}, {dx, dy}};
        for (const auto& stroke : strokes) {
            for (int k = 0; k < 10; ++k) {
                const long x = column + static_cast<long>(k) * stroke[0];
                const long y = row + static_cast<long>(k) * stroke[1];
                if (x < 0 || x >= m_row || y < 0 || y >= m_height)
                    continue;
                std::memcpy(
                    &m_pixels[(static_cast<std::size_t>(y) * m_row + static_cast<std::size_t>(x)) * 3],
                    colour, 3);
            }
        }
    }
}
