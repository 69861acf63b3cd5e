// The panorama's undo history: slider and drag entries, Undo and Redo, and a full history.
#include "head/PanoramaHistory.h"

#include <gtest/gtest.h>

namespace {

const std::array<int, 4> kAt0{0, 0, 0, 0};

void Drag(CPanoramaHistory& h, int snapshot, float from, float to) {
    h.AddSnapshotEntry(kAt0, snapshot, from, from);
    h.AddSnapshotEntry(kAt0, snapshot, to, to);
}

} // namespace

TEST(PanoramaHistory, StartsWithTheSlidersAtZeroAndEmptySlots) {
    CPanoramaHistory h;
    EXPECT_EQ(h.Current(), 0);
    EXPECT_EQ(h.Last(), 0);
    EXPECT_EQ(h.Entry(0).positions, kAt0);
    EXPECT_TRUE(h.Entry(0).IsSliderEntry());
    EXPECT_EQ(h.Entry(0).snapshot, -1000);
    EXPECT_EQ(h.Entry(1).positions, (std::array<int, 4>{-1000, -1000, -1000, -1000}));
    EXPECT_EQ(h.Entry(999).x, -1000.0f);
    // Undo at 0 stays at 0.
    EXPECT_TRUE(h.Undo());
    EXPECT_EQ(h.Current(), 0);
    // Redo at the last index stays there.
    EXPECT_TRUE(h.Redo());
    EXPECT_EQ(h.Current(), 0);
}

// Each case: the entries after entry 0 ('S' a slider entry, a letter a snapshot's entry), then the
// indexes that Undo visits from the last one, and those Redo visits back.
TEST(PanoramaHistory, UndoAndRedoStepOverADragsTwoEntries) {
    struct Case {
        const char* entries;
        std::vector<int> undo;
        std::vector<int> redo;
    };
    const Case cases[] = {
        {"SSS", {2, 1, 0}, {1, 2, 3}},
        {"AA", {1, 0}, {1, 2}}, // a drag right at the start steps back to entry 0
        {"SAAS", {3, 2, 1, 0}, {1, 2, 3, 4}},
        {"AABB", {3, 1, 0}, {1, 2, 4}},
        {"SAABBS", {5, 4, 2, 1, 0}, {1, 2, 3, 5, 6}},
    };
    for (const Case& c : cases) {
        CPanoramaHistory h;
        std::string kinds = c.entries;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == 'S')
                h.AddSliderEntry({int(i), 0, 0, 0});
            else
                h.AddSnapshotEntry(kAt0, kinds[i] - 'A', float(i), float(i));
        }
        ASSERT_EQ(h.Current(), int(kinds.size())) << c.entries;
        std::vector<int> undo, redo;
        bool atStart = false;
        while (!atStart) {
            atStart = h.Undo();
            undo.push_back(h.Current());
        }
        bool atEnd = false;
        while (!atEnd) {
            atEnd = h.Redo();
            redo.push_back(h.Current());
        }
        EXPECT_EQ(undo, c.undo) << c.entries;
        EXPECT_EQ(redo, c.redo) << c.entries;
    }
}

TEST(PanoramaHistory, ANewEntryAfterUndoKeepsTheRedoEndAndTheSlotsSnapshotFields) {
    CPanoramaHistory h;
    Drag(h, 3, 10.0f, 20.0f);
    h.Undo();
    h.Undo();
    ASSERT_EQ(h.Current(), 0);
    h.AddSliderEntry({5, 0, 0, 0});
    EXPECT_EQ(h.Current(), 1);
    EXPECT_EQ(h.Last(), 2);
    // The slot held the drag's first entry: its snapshot fields stay.
    EXPECT_EQ(h.Entry(1).positions, (std::array<int, 4>{5, 0, 0, 0}));
    EXPECT_EQ(h.Entry(1).snapshot, 3);
    EXPECT_EQ(h.Entry(1).x, 10.0f);
}

TEST(PanoramaHistory, AFullHistoryDropsItsOldestStepsAfterEntryZero) {
    CPanoramaHistory h;
    for (int i = 1; i <= 1200; ++i)
        h.AddSliderEntry({i, 0, 0, 0});
    EXPECT_EQ(h.Current(), 999);
    EXPECT_EQ(h.Last(), 999);
    EXPECT_EQ(h.Entry(999).positions[0], 1200);
    EXPECT_EQ(h.Entry(1).positions[0], 202);
    EXPECT_EQ(h.Entry(0).positions, kAt0);
    int undos = 0;
    while (!h.Undo())
        ++undos;
    EXPECT_EQ(undos + 1, 999);
    EXPECT_EQ(h.Current(), 0);

    // A drag's two entries go together.
    CPanoramaHistory drags;
    Drag(drags, 4, 1.0f, 2.0f);
    for (int i = 0; i < 997; ++i)
        drags.AddSliderEntry({i, 0, 0, 0});
    ASSERT_EQ(drags.Current(), 999);
    drags.AddSliderEntry({-1, 0, 0, 0});
    EXPECT_EQ(drags.Current(), 998);
    EXPECT_EQ(drags.Last(), 998);
    EXPECT_TRUE(drags.Entry(1).IsSliderEntry());
    EXPECT_EQ(drags.Entry(1).positions[0], 0);
    EXPECT_EQ(drags.Entry(998).positions[0], -1);
    EXPECT_TRUE(drags.Entry(999).IsSliderEntry());
}
