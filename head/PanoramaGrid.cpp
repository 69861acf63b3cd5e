#include "head/PanoramaGrid.h"

#include "head/HeadEngine.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool Holds(int lo, int hi, std::int64_t value) {
    return lo <= value && value <= hi;
}

// The ring (largest of |column| and |row|) of the range's cell nearest the origin on one axis.
std::int64_t NearestRing(int lo, int hi) {
    if (lo <= 0 && 0 <= hi)
        return 0;
    return std::min(std::llabs(lo), std::llabs(hi));
}

} // namespace

PanoramaGridRange PanoramaGridRangeFromLimits(int width, int height) {
    const HeadEngineState s = HeadEngineSettings();
    const int sx = PanoramaStepX(width), sy = PanoramaStepY(height);
    const int c1 = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, s.maximum[0]) / sx;
    const int c2 = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, s.minimum[0]) / sx;
    const int r1 = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, s.maximum[1]) / sy;
    const int r2 = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, s.minimum[1]) / sy;
    return {std::min(c1, c2), std::max(c1, c2), std::min(r1, r2), std::max(r1, r2)};
}

std::int64_t PanoramaCellCount(const PanoramaGridRange& range) {
    return (std::int64_t{range.maxColumn} - range.minColumn + 1) *
           (std::int64_t{range.maxRow} - range.minRow + 1);
}

std::vector<PanoramaCell> PanoramaSpiral(const PanoramaGridRange& r) {
    std::vector<PanoramaCell> cells;
    if (r.minColumn > r.maxColumn || r.minRow > r.maxRow)
        return cells;
    cells.reserve(static_cast<std::size_t>(PanoramaCellCount(r)));
    if (Holds(r.minColumn, r.maxColumn, 0) && Holds(r.minRow, r.maxRow, 0))
        cells.push_back({0, 0});
    // Rings k = 1 .. N - 1; rings nearer than the range's nearest cell hold none of its cells.
    const std::int64_t n = std::max({std::int64_t{r.maxColumn} + 1, 1 - std::int64_t{r.minColumn},
                                     std::int64_t{r.maxRow} + 1, 1 - std::int64_t{r.minRow}});
    const std::int64_t first = std::max<std::int64_t>(
        1, std::max(NearestRing(r.minColumn, r.maxColumn), NearestRing(r.minRow, r.maxRow)));
    auto add = [&cells](std::int64_t column, std::int64_t row) {
        cells.push_back({static_cast<int>(column), static_cast<int>(row)});
    };
    for (std::int64_t k = first; k < n; ++k) {
        // Top row y = k, x from k down to -k + 1.
        if (Holds(r.minRow, r.maxRow, k))
            for (std::int64_t x = std::min<std::int64_t>(k, r.maxColumn);
                 x >= std::max(-k + 1, std::int64_t{r.minColumn}); --x)
                add(x, k);
        // Left column x = -k, y from k down to -k + 1.
        if (Holds(r.minColumn, r.maxColumn, -k))
            for (std::int64_t y = std::min<std::int64_t>(k, r.maxRow);
                 y >= std::max(-k + 1, std::int64_t{r.minRow}); --y)
                add(-k, y);
        // Bottom row y = -k, x from -k up to k - 1.
        if (Holds(r.minRow, r.maxRow, -k))
            for (std::int64_t x = std::max(-k, std::int64_t{r.minColumn});
                 x <= std::min(k - 1, std::int64_t{r.maxColumn}); ++x)
                add(x, -k);
        // Right column x = k, y from -k up to k - 1.
        if (Holds(r.minColumn, r.maxColumn, k))
            for (std::int64_t y = std::max(-k, std::int64_t{r.minRow});
                 y <= std::min(k - 1, std::int64_t{r.maxRow}); ++y)
                add(k, y);
    }
    return cells;
}
