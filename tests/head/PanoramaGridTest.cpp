// The panorama's grid: the range the head's limits reach, the spiral order, and the snapshots'
// planned places.
#include "head/PanoramaGrid.h"
#include "head/PanoramaBuilder.h"
#include "tests/head/PanoramaTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvanta::test;

namespace {

std::vector<PanoramaCell> Cells(std::initializer_list<std::pair<int, int>> list) {
    std::vector<PanoramaCell> cells;
    for (auto [c, r] : list)
        cells.push_back({c, r});
    return cells;
}

} // namespace

TEST(PanoramaGrid, StepsOverlapByAQuarterFrame) {
    EXPECT_EQ(PanoramaStepX(176), 132);
    EXPECT_EQ(PanoramaStepY(144), 108);
    EXPECT_EQ(PanoramaStepX(320), 240);
    EXPECT_EQ(PanoramaStepY(240), 180);
}

TEST(PanoramaGrid, SpiralsOutwardFromTheZeroPosition) {
    struct Case {
        PanoramaGridRange range;
        std::vector<PanoramaCell> order;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, Cells({{0, 0}})},
        {{-1, 1, 0, 0}, Cells({{0, 0}, {-1, 0}, {1, 0}})},
        {{-2, 2, -1, 1},
         Cells({{0, 0},
                {1, 1},
                {0, 1},
                {-1, 1},
                {-1, 0},
                {-1, -1},
                {0, -1},
                {1, -1},
                {1, 0},
                {-2, 1},
                {-2, 0},
                {-2, -1},
                {2, -1},
                {2, 0},
                {2, 1}})},
        // A range that leaves the zero position out: only the cells it holds, the centre left out.
        {{1, 2, 0, 0}, Cells({{1, 0}, {2, 0}})},
        {{-3, -2, 1, 1}, Cells({{-2, 1}, {-3, 1}})},
        // Far from the origin: the rings before the range's nearest cell are skipped.
        {{1000000, 1000001, -1, 0}, Cells({{1000000, -1}, {1000000, 0}, {1000001, -1}, {1000001, 0}})},
    };
    for (const Case& c : cases) {
        auto cells = PanoramaSpiral(c.range);
        EXPECT_EQ(cells, c.order) << c.range.minColumn << ".." << c.range.maxColumn << ", " << c.range.minRow
                                  << ".." << c.range.maxRow;
        EXPECT_EQ(static_cast<std::int64_t>(cells.size()), PanoramaCellCount(c.range));
    }
}

// Tiltrax scales at 176 x 144: a pan unit is 0.397 pixels' worth, a tilt unit -0.579.
TEST(PanoramaGrid, RangeFromTheHeadsLimits) {
    struct Case {
        int panMin, panMax, tiltMin, tiltMax;
        PanoramaGridRange range;
    };
    const Case cases[] = {
        {-80, 80, -55, 55, {-1, 1, 0, 0}},    // the registered defaults
        {-120, 120, -80, 80, {-2, 2, -1, 1}}, // HD\RX and HD\RY at 120 and 80
        {60, 150, -55, 55, {1, 2, 0, 0}},     // a pan range that leaves 0 out
        {0, 0, 0, 0, {0, 0, 0, 0}},           // limits not loaded
    };
    for (const Case& c : cases) {
        SetUpEngine(176, 144, c.panMin, c.panMax, c.tiltMin, c.tiltMax);
        PanoramaGridRange r = PanoramaGridRangeFromLimits(176, 144);
        EXPECT_EQ(r.minColumn, c.range.minColumn) << c.panMin << ".." << c.panMax;
        EXPECT_EQ(r.maxColumn, c.range.maxColumn) << c.panMin << ".." << c.panMax;
        EXPECT_EQ(r.minRow, c.range.minRow) << c.tiltMin << ".." << c.tiltMax;
        EXPECT_EQ(r.maxRow, c.range.maxRow) << c.tiltMin << ".." << c.tiltMax;
    }
}

TEST(PanoramaGrid, BuilderPlansBlackSnapshotsAtTheirCellsAndKeepsTheFrameSize) {
    SetUpEngine(176, 144, -120, 120, -80, 80);
    CPanoramaBuilder builder;
    ASSERT_EQ(builder.Count(), 15);
    EXPECT_EQ(builder.Cells()[1], (PanoramaCell{1, 1}));
    EXPECT_EQ(builder.Cells()[9], (PanoramaCell{-2, 1}));
    for (int i = 0; i < builder.Count(); ++i) {
        const PanoramaSnapshot& s = builder.Snapshots()[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.x, builder.Cells()[static_cast<std::size_t>(i)].column * 132.0f);
        EXPECT_EQ(s.y, builder.Cells()[static_cast<std::size_t>(i)].row * 108.0f);
        ASSERT_EQ(s.frame.size(), 176u * 144u * 3u);
        EXPECT_EQ(std::count(s.frame.begin(), s.frame.end(), 0), static_cast<long>(s.frame.size()));
        EXPECT_EQ(s.points.size(), 176u * 144u);
    }
    // The frame size is the one at planning, whatever the tracker's says later.
    SetFrameSize(320, 240);
    EXPECT_EQ(builder.Width(), 176);
    EXPECT_EQ(builder.Height(), 144);
    EXPECT_FALSE(builder.Captured());
    EXPECT_FALSE(builder.MosaicReady());
}

TEST(PanoramaGrid, AGridTooLargeToAllocateIsEmpty) {
    SetUpEngine(176, 144, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    CPanoramaBuilder builder;
    EXPECT_EQ(builder.Count(), 0);
    EXPECT_TRUE(builder.Cells().empty());
    ASSERT_NE(builder.Sphere(), nullptr);
}
