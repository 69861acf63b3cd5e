/*
 * Computes where the cells of a layout go and how far its scroll bar reaches. LayoutVisibleCount
 * and LayoutScrollStep give the figures that LayoutScrollBarStepCount combines. PlaceCells returns
 * one entry per cell, and any cell it does not place stays hidden.
 */
#include "panel/LayoutGeometry.h"

namespace {

// The unsigned division of the cell sizes, with an area too small for the cells giving size 0
// rather than a wrapped one.
int Share(int space, int parts) {
    return space > 0 && parts > 0 ? space / parts : 0;
}

// A negative width or height becomes 0, so a cramped area yields empty rectangles.
QRect Box(int x, int y, int w, int h) {
    return QRect(x, y, std::max(w, 0), std::max(h, 0));
}

} // namespace

int LayoutVisibleCount(int type, int rows, int cols) {
    switch (type) {
    case 0:
        return rows * cols;
    case 1:
        return rows + 1;
    case 2:
        return 2 * rows;
    default:
        return 0;
    }
}

int LayoutScrollStep(int type, int cols) {
    switch (type) {
    case 0:
        return cols;
    case 1:
    case 2:
        return 1;
    default:
        return 0;
    }
}

// Rounds up, so a partial last step still counts. Example: type 0, 2 rows, 3 columns, 10 cells
// gives 6 visible, 4 outside and step 3, so (4+2)/3 = 2 steps.
int LayoutScrollBarStepCount(int type, int rows, int cols, int cellCount) {
    const int step = LayoutScrollStep(type, cols);
    if (step <= 0)
        return 0;
    const int outside = cellCount - LayoutVisibleCount(type, rows, cols);
    return outside >= 0 ? (outside + step - 1) / step : 0;
}

// Each cell leaves one pixel of gap. Example for type 0 with L=0, R=100 and c=3: w = (100-0-3-1)/3
// = 32, so the cells start at x = 1, 34 and 67, and the last ends at 99.
std::vector<CellPlacement> PlaceCells(int type, int n, int c, int L, int T, int R, int B, int count) {
    std::vector<CellPlacement> cells(static_cast<std::size_t>(std::max(count, 0)));
    if (n < 1 || (type == 0 && c < 1))
        return cells;
    if (type == 0) {
        const int w = Share(R - L - c - 1, c);
        const int h = Share(B - T - n - 1, n);
        for (int k = 0; k < count && k < n * c; ++k)
            cells[k] = {true, Box(L + 1 + (k % c) * (w + 1), T + 1 + (k / c) * (h + 1), w, h)};
        return cells;
    }
    if (type != 1 && type != 2)
        return cells;
    // The small cells are sized as one column of an n by n grid and placed against the right edge.
    const int sw = Share(R - L - n - 1, n);
    const int sh = Share(B - T - n - 1, n);
    if (type == 1) {
        if (count > 0)
            cells[0] = {true, Box(L + 1, T + (sh - 57) / 2, R - L - sw - 3, B - T - sh + 57)};
        for (int k = 1; k < count && k <= n; ++k)
            cells[k] = {true, Box(R - sw - 1, T + 1 + (k - 1) * (sh + 1), sw, sh)};
        return cells;
    }
    if (count > 0)
        cells[0] = {true, Box(L + 1, T + 1, (R - sw - 2) - (L + 1), (B - sh - 2) - (T + 1))};
    // Positions 1..n run down the right column. Positions n+1..2n-1 run leftward along the bottom
    // row from the corner cell n, each one step of sw+1 further left.
    for (int k = 1; k < count && k <= 2 * n - 1; ++k) {
        if (k <= n)
            cells[k] = {true, Box(R - sw - 1, T + 1 + (k - 1) * (sh + 1), sw, sh)};
        else
            cells[k] = {true, Box(R - sw - 1 - (k - n) * (sw + 1), T + 1 + (n - 1) * (sh + 1), sw, sh)};
    }
    return cells;
}
