#pragma once
// The panorama's grid: overlapping head places, a quarter of a frame apart, within the head's limits,
// visited in a spiral outward from the head's zero position.

#include <cstdint>
#include <vector>

struct PanoramaCell {
    int column = 0;
    int row = 0;
    bool operator==(const PanoramaCell&) const = default;
};

// The columns and rows the head's limits reach, both ends included.
struct PanoramaGridRange {
    int minColumn = 0;
    int maxColumn = 0;
    int minRow = 0;
    int maxRow = 0;
};

// Steps between neighbouring snapshots, in frame pixels: neighbours overlap by a quarter of the frame.
inline int PanoramaStepX(int width) {
    return width - width / 4;
}
inline int PanoramaStepY(int height) {
    return height - height / 4;
}

// The range from the head engine's limits of the right camera's pan (axis 4) and tilt (axis 5), for
// a frame of width x height (both at least 1).
PanoramaGridRange PanoramaGridRangeFromLimits(int width, int height);

// How many cells the range holds (its columns times its rows).
std::int64_t PanoramaCellCount(const PanoramaGridRange& range);

// The cells of the range in visiting order: (0, 0) when the range holds it, then ring after ring
// outward, each ring from its top right corner along the top row to the left, down the left column,
// along the bottom row to the right and up the right column. Only rings that can hold a cell of the
// range are walked, and only the part of each side inside the range.
std::vector<PanoramaCell> PanoramaSpiral(const PanoramaGridRange& range);
