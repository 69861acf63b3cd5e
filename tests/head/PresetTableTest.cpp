// The preset grid's text and the table filled from it.

#include "head/PresetTable.h"

#include <gtest/gtest.h>

namespace {

TEST(PresetTable, GridTextFillsTheTable) {
    const std::string& grid = PresetTable::GridText();
    EXPECT_EQ(grid.rfind("-70:-50|-60:-50|", 0), 0u);
    EXPECT_EQ(grid.substr(grid.size() - 12), "60:50|70:50|");
    PresetTable::Fill();
    const struct {
        int index;
        bool found;
        int pan;
        int tilt;
    } cases[] = {{0, true, -70, -50}, {14, true, 70, -50}, {82, true, 0, 0},
                 {164, true, 70, 50}, {165, false, 0, 0},  {-1, false, 0, 0}};
    // By these cases the table is row-major with pan changing fastest: index 14 is the last pan
    // (70) of the first tilt row (-50), so 82, the middle of 165 entries, is pan 0, tilt 0.
    for (const auto& c : cases) {
        // Both start at 1, so the zeros expected for a missing index show that Get wrote them.
        int pan = 1;
        int tilt = 1;
        EXPECT_EQ(PresetTable::Get(c.index, pan, tilt), c.found) << c.index;
        EXPECT_EQ(pan, c.pan) << c.index;
        EXPECT_EQ(tilt, c.tilt) << c.index;
    }
}

TEST(PresetTable, MalformedPiecesLeaveTheirEntries) {
    PresetTable::Fill();
    PresetTable::Parse("5:6|nocolon|7:8");
    int pan = 0;
    int tilt = 0;
    PresetTable::Get(0, pan, tilt);
    EXPECT_EQ(pan, 5);
    EXPECT_EQ(tilt, 6);
    PresetTable::Get(1, pan, tilt); // no ":": as it was
    EXPECT_EQ(pan, -60);
    PresetTable::Get(2, pan, tilt); // no "|": as it was
    EXPECT_EQ(pan, -50);
    // Filling again puts back the grid this test overwrote, for any test that runs after it.
    PresetTable::Fill();
}

} // namespace
