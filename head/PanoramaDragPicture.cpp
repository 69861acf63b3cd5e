#include "head/PanoramaDragPicture.h"

#include "head/PanoramaSphere.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int64_t kFar = 1 << 30;

// A picture side from a box side: trunc(extent + 5), never below 0.
int Side(float extent) {
    return std::max(0, PanoramaTrunc(double{extent} + 5.0));
}

} // namespace

void CPanoramaDragPicture::SizeFor(const PanoramaSnapshot& snapshot) {
    const int width = Side(snapshot.maximum.x - snapshot.minimum.x);
    m_width = static_cast<int>(std::min<std::int64_t>((std::int64_t{width} + 3) / 4 * 4, 0x7FFFFFFC));
    m_height = Side(snapshot.maximum.y - snapshot.minimum.y);
    m_pixels.clear();
}

bool CPanoramaDragPicture::Redraw(const PanoramaSnapshot& snapshot, const CPanoramaSphere& sphere,
                                  const CPanoramaMosaic& mosaic, int displayOffset,
                                  PanoramaIndexErrors& errors) {
    const std::int64_t ws = mosaic.Row(), h = mosaic.Height();
    const std::int64_t minX = PanoramaTrunc(snapshot.minimum.x), minY = PanoramaTrunc(snapshot.minimum.y);
    if (!(ws / 2 + minX >= 0 && h / 2 + minY >= 0 && ws / 2 + minX + m_width < ws &&
          h / 2 + minY + m_height < h))
        return false;
    // Inside the mosaic, so the picture is no larger than the mosaic.
    std::vector<BYTE> pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3, 0);

    const float r = sphere.Radius();
    const int pixelCount = sphere.Width() * sphere.Height();
    if (snapshot.points.size() >= static_cast<std::size_t>(pixelCount) &&
        snapshot.frame.size() >= static_cast<std::size_t>(pixelCount) * 3) {
        const long size = static_cast<long>(m_width) * m_height;
        const BYTE* lastNonKey = nullptr;
        for (int p = 0; p < pixelCount; ++p) {
            const PanoramaPoint& point = snapshot.points[static_cast<std::size_t>(p)];
            if (!(-r < point.x && point.x < r && -r < point.y && point.y < r))
                continue;
            const int u = PanoramaTrunc(point.x), v = PanoramaTrunc(point.y);
            const BYTE* colour =
                CPanoramaMosaic::DrawColour(&snapshot.frame[static_cast<std::size_t>(p) * 3], lastNonKey);
            // Checked by column and row against the picture sized when the drag began: a snapshot
            // dragged toward the centre grows past it.
            const long column = static_cast<long>(u) - minX + 1;
            const long row = static_cast<long>(v) - minY + 1;
            const long t = column + row * m_width;
            if (column < 0 || column >= m_width || row < 0 || row >= m_height) {
                errors.Add(t, size, u, v);
                continue;
            }
            std::memcpy(&pixels[static_cast<std::size_t>(t) * 3], colour, 3);
        }
    }

    // The box lies inside the mosaic, so both ends are near it.
    m_left = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{PanoramaTrunc(snapshot.minimum.x + 1.0)} + mosaic.Row() / 2, -kFar, kFar));
    m_top = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{mosaic.Height() / 2} + displayOffset -
            PanoramaTrunc(static_cast<double>(displayOffset) + snapshot.maximum.y + 1.0),
        -kFar, kFar));
    // The mosaic shows through where it has something and the pixel is odd or empty.
    for (int i = 0; i < m_height; ++i) {
        const int mosaicRow = mosaic.Height() - 1 - (m_top + (m_height - 1 - i));
        for (int j = 0; j < m_width; ++j) {
            const BYTE* under = mosaic.PixelAt(m_left + j, mosaicRow);
            if (!under || std::memcmp(under, CPanoramaMosaic::kKey, 3) == 0)
                continue;
            BYTE* pixel = &pixels[(static_cast<std::size_t>(i) * m_width + j) * 3];
            if ((i + j) % 2 == 1 || std::memcmp(pixel, CPanoramaMosaic::kKey, 3) == 0)
                std::memcpy(pixel, under, 3);
        }
    }
    m_pixels.swap(pixels);
    return true;
}
