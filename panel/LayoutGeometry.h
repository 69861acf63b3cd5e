#pragma once
// Where the layout types put their cells (the main window's area less the bottom panel):
//   type 0: a grid of n rows and c columns;
//   type 1: one big cell at the left, n small ones stacked at the right;
//   type 2: one big cell at the top left, n small ones down the right column and n-1 along the
//           bottom row.
// Positions past the shown ones are hidden. Rows and columns below 1 (a stored value the dialogs
// never write) show nothing.

#include <QRect>

#include <algorithm>
#include <vector>

struct CellPlacement {
    bool shown = false;
    QRect rect;
};

// The cells shown at once.
int LayoutVisibleCount(int type, int rows, int cols);
// How many cells one scroll step moves: the columns of type 0, one cell otherwise.
int LayoutScrollStep(int type, int cols);
// Steps needed to bring every cell into view; 0 when all fit.
int LayoutScrollBarStepCount(int type, int rows, int cols, int cellCount);
// The place of each of count cells; the area is (left, top, right, bottom), right and bottom
// exclusive.
std::vector<CellPlacement> PlaceCells(int type, int rows, int cols, int left, int top, int right, int bottom,
                                      int count);

// One step of rotation over positions keepFirst..last: +1 moves the first of them to the end, -1 the
// last to the front. Nothing with fewer than two items.
template <typename T> void RotateList(std::vector<T>& items, int direction, bool keepFirst) {
    if (items.size() <= 1)
        return;
    const auto first = items.begin() + (keepFirst ? 1 : 0);
    if (first >= items.end())
        return;
    if (direction > 0)
        std::rotate(first, first + 1, items.end());
    else
        std::rotate(first, items.end() - 1, items.end());
}
