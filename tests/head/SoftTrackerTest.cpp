#include "head/SoftTracker.h"

#include "common/Clock.h"
#include "head/TrackColour.h"
#include "head/TrackOverlay.h"
#include "tests/head/TrackTestSupport.h"

#include <gtest/gtest.h>

#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <vector>

using namespace corvanta::test;

namespace {

// Hue 352 and the two halves of a disc around 0: hue 350 on the left, hue 10 on the right.
constexpr Bgr kHue352{83, 64, 200};
constexpr Bgr kHue350{87, 64, 200};
constexpr Bgr kHue10{64, 87, 200};

int Distance(TrackPoint p, int x, int y) {
    return std::max(std::abs(p.x - x), std::abs(p.y - y));
}

// A simulated clock for the motion detector's time rules, removed at the end of the test.
class SimulatedTime {
public:
    SimulatedTime() { InstallClock(&m_clock); }
    ~SimulatedTime() { InstallClock(nullptr); }
    void Advance(int ms) { m_clock.Advance(ms); }

private:
    CSimulatedClock m_clock;
};

} // namespace

TEST(SoftTracker, HsvOfPixelBytes) {
    struct Case {
        Bgr bgr;
        int h, s, v;
    };
    const Case cases[] = {
        {{100, 100, 100}, 65535, 0, 39}, {{0, 0, 0}, 65535, 0, 0},     {kSubject, 205, 69, 56},
        {{0, 0, 255}, 0, 100, 100},      {{0, 255, 0}, 120, 100, 100}, {{255, 0, 0}, 240, 100, 100},
        {{255, 0, 255}, 300, 100, 100}, // blue and red tie: the later test (blue) wins
        {kHue352, 352, 68, 78},          {kHue350, 350, 68, 78},       {kHue10, 10, 68, 78},
    };
    for (const auto& c : cases) {
        TrackHsv hsv = HsvOfBytes(c.bgr.b, c.bgr.g, c.bgr.r);
        EXPECT_EQ(hsv.h, c.h) << int(c.bgr.b) << "," << int(c.bgr.g) << "," << int(c.bgr.r);
        EXPECT_EQ(hsv.s, c.s);
        EXPECT_EQ(hsv.v, c.v);
    }
}

TEST(SoftTracker, SlotsRowsAndTheEleventhObject) {
    // Window row 30 is frame row 144 - 30; the auxiliary point likewise.
    TrackCommandBlock init = Block(INIT_TRACK, 1, RightCamera());
    init.centreX = 88;
    init.centreY = 30;
    init.auxY = 10;
    Sent sent = Command(init);
    EXPECT_EQ(sent.taken, 1);
    EXPECT_EQ(sent.bytes, 100);
    EXPECT_EQ(sent.block.centreY, 114);
    EXPECT_EQ(sent.block.auxY, 134);
    EXPECT_EQ(sent.block.command, TRACK);
    EXPECT_EQ(sent.block.key, 1 * 256 + TRACK + 65536);
    EXPECT_EQ(InitTrack(1, 88, 30, 0).bytes, 100); // the same object again: its slot is reused

    for (int id = 2; id <= 10; ++id)
        EXPECT_EQ(InitTrack(id, 10, 10, 0).bytes, 100) << id;
    Sent eleventh = InitTrack(11, 10, 10, 0);
    EXPECT_EQ(eleventh.taken, 1);
    EXPECT_EQ(eleventh.bytes, 0);
    EXPECT_EQ(eleventh.block.centreY, 10); // as sent
    EXPECT_EQ(TrackOf(11).result, 0);
    EXPECT_EQ(Command(Block(DRAW_REC_SIGN, 1, 0)).bytes, 0);

    // STOP_TRACK with id -1 hits the first slot in use whose rectangle holds the point, unconverted.
    TrackCommandBlock hit = Block(STOP_TRACK, -1, RightCamera());
    Sent stopped = Command(hit); // every rectangle is still (0, 0, 0, 0)
    EXPECT_EQ(stopped.bytes, 100);
    EXPECT_EQ(stopped.block.objectId, 1);
    EXPECT_EQ(TrackOf(1).sent, 1);
    EXPECT_EQ(Command(Block(TRACK, 1, RightCamera())).bytes, 0);
    EXPECT_EQ(InitTrack(11, 10, 10, 0).bytes, 100); // room again

    // The left camera's objects are keyed apart.
    EXPECT_EQ(Command(Block(TRACK, 2, 9)).bytes, 0);
}

TEST(SoftTracker, ADiscBesideTheStartIsFoundOnARingThenCountsAsFoundAgain) {
    TestFrame frame(176, 144);
    frame.Textured().Disc(120, 72, 14, kSubject);
    ASSERT_EQ(InitTrack(1, 88, 72, kTrackColourBox).bytes, 100);
    frame.Track();
    Tracked first = TrackOf(1);
    EXPECT_EQ(first.result, -1);
    EXPECT_LT(Distance(first.centre, 120, 72), 14); // moved onto the disc
    EXPECT_EQ(first.size.x, 176);
    EXPECT_EQ(first.size.y, 144);
    EXPECT_EQ(PackedHue(first.colour), 205);

    frame.Track();
    Tracked second = TrackOf(1);
    EXPECT_EQ(second.result, 3);
    EXPECT_GE(second.updateTime, first.updateTime);
    for (int i = 0; i < 4; ++i)
        frame.Track();
    Tracked settled = TrackOf(1);
    EXPECT_EQ(settled.result, 3);
    EXPECT_LE(Distance(settled.centre, 120, 72), 3);
    EXPECT_LE(settled.topLeft.x, 108);
    EXPECT_GE(settled.bottomRight.x, 132);

    // The same disc elsewhere: lost while the search finds nothing near, the colour kept.
    TestFrame empty(176, 144);
    empty.Textured();
    empty.Track();
    Tracked lost = TrackOf(1);
    EXPECT_EQ(lost.result, -1);
    EXPECT_EQ(lost.updateTime, settled.updateTime);
}

TEST(SoftTracker, PickingAGreyPixelMakesTheBoxGrey) {
    TestFrame frame(176, 144);
    frame.Fill({100, 100, 100});
    ASSERT_EQ(InitTrack(1, 88, 72, kTrackPickColour).bytes, 100);
    frame.Track();
    CTrackParameters p;
    EXPECT_EQ(p->Hcenter_R, 65535);
    EXPECT_EQ(p->Scenter_R, 0);
    EXPECT_EQ(p->Vcenter_R, 39);
}

TEST(SoftTracker, HueIsAnAngleAroundZero) {
    // A hue-352 disc with a box at 5 +- 15.
    {
        CTrackParameters p;
        p->Hcenter_R = 5;
        p->Hradius_R = 15;
    }
    TestFrame red(176, 144);
    red.Textured().Disc(88, 72, 16, kHue352);
    ASSERT_EQ(InitTrack(1, 88, 72, kTrackColourBox).bytes, 100);
    red.Track();
    EXPECT_EQ(TrackOf(1).result, 1);

    // Picking the colour on a disc half 350, half 10: the region takes both halves and its colour
    // comes out around 0, not around 180.
    TrackDefaultsByName("all");
    TestFrame split(176, 144);
    split.Textured().Disc(88, 72, 16, kHue10, 88, kHue350);
    ASSERT_EQ(InitTrack(2, 88, 72, kTrackPickColour).bytes, 100);
    for (int i = 0; i < 3; ++i)
        split.Track();
    Tracked picked = TrackOf(2);
    EXPECT_GT(picked.result, 0);
    EXPECT_LE(HueDistance(PackedHue(picked.colour), 0), 10) << PackedHue(picked.colour);
    EXPECT_LT(picked.topLeft.x, 80);
    EXPECT_GT(picked.bottomRight.x, 96);
}

TEST(SoftTracker, APickedBoxHoldsBothEndsOfTheRegionsRange) {
    // One hue and saturation, values 50 and 81 % side by side: a range of odd width, whose box must
    // still take the brighter colour, so that a subject in either colour alone is found.
    constexpr Bgr dark{31, 31, 130}, bright{48, 48, 208};
    TrackDefaultsByName("all");
    TestFrame split(176, 144);
    split.Disc(88, 72, 200, bright, 88, dark);
    ASSERT_EQ(InitTrack(1, 88, 72, kTrackPickColour).bytes, 100);
    for (int i = 0; i < 3; ++i)
        split.Track();
    ASSERT_GT(TrackOf(1).result, 0);
    for (Bgr colour : {bright, dark}) {
        TestFrame whole(176, 144);
        whole.Fill(colour);
        whole.Track();
        EXPECT_GT(TrackOf(1).result, 0) << int(colour.r);
    }
}

TEST(SoftTracker, AnEmptyFrameIsIgnoredAndTheSizesKept) {
    std::vector<BYTE> bytes(320 * 240 * 3);
    EXPECT_EQ(SoftTrackingFrame(nullptr, 0, 320, 240), 0);
    EXPECT_EQ(SoftTrackingFrame(bytes.data(), 0, 0, 240), 0);
    EXPECT_EQ(SoftTrackingFrame(bytes.data(), 0, 320, -1), 0);
    {
        CTrackParameters p;
        EXPECT_EQ(p->IMAGE_X_SIZE, 176);
        EXPECT_EQ(p->IMAGE_Y_SIZE, 144);
    }
    EXPECT_EQ(SoftTrackingFrame(bytes.data(), 0, 320, 240), 1);
    CTrackParameters p;
    EXPECT_EQ(p->IMAGE_X_SIZE, 320);
    EXPECT_EQ(p->IMAGE_Y_SIZE, 240);
}

TEST(SoftTracker, ImageRequestsStayPendingAndTakeNoSlot) {
    TrackCommandBlock get = Block(GET_IMAGE, 0, RightCamera());
    EXPECT_EQ(Command(get).bytes, 0);
    TrackCommandBlock flag = Block(GET_CAPTURE_FLAG, 0, RightCamera());
    EXPECT_EQ(Command(flag).block.result, GET_IMAGE);
    EXPECT_EQ(Command(flag).block.result, GET_IMAGE);               // never fulfilled
    EXPECT_EQ(Command(Block(GET_RECT, 0, RightCamera())).bytes, 0); // another request: back to idle
    EXPECT_EQ(Command(flag).block.result, 0);

    // No slot was taken: the frame shows the last command, as it does with no object.
    TestFrame frame(176, 144);
    frame.Textured();
    TestFrame expected = frame;
    DrawVectorText(5, 5, 6, 6, 15, "GET_CAPTURE_FLAG", expected.View());
    EXPECT_EQ(frame.Track().Bytes(), expected.Bytes());
}

TEST(SoftTracker, MotionGridFollowsTheFrameSize) {
    SimulatedTime time;
    ASSERT_EQ(InitTrack(1, 0, 0, kTrackMotion).block.result, -3);
    struct Case {
        int width, height, cell, columns, rows;
    };
    const Case cases[] = {{176, 144, 4, 44, 36}, {320, 240, 7, 45, 34}, {640, 480, 13, 49, 36}};
    for (const auto& c : cases) {
        time.Advance(40);
        TestFrame(c.width, c.height).Textured().Track();
        MotionGridInfo grid = SoftTrackingMotionGrid();
        EXPECT_EQ(grid.cellSize, c.cell) << c.width;
        EXPECT_EQ(grid.columns, c.columns) << c.width;
        EXPECT_EQ(grid.rows, c.rows) << c.width;
    }
}

TEST(SoftTracker, MotionIsSeenOnlyAfterTheDetectorSettled) {
    SimulatedTime time;
    // -20 is what a remote setter can store: read as 0, it divides by nothing.
    for (int sensitivity : {20, -20}) {
        time.Advance(400); // a pause of more than 300 ms restarts the detector
        {
            CTrackParameters p;
            p->SENSITIVITY = sensitivity;
        }
        ASSERT_EQ(InitTrack(1, 0, 0, kTrackMotion).bytes, 100);
        TestFrame still(176, 144);
        still.Textured();
        // Static, through the first second after the start and beyond.
        for (int i = 0; i < 50; ++i) {
            time.Advance(40);
            still.Track();
            ASSERT_EQ(TrackOf(1).result, -3) << "frame " << i;
        }
        // Less than 30 ms after an analysis nothing is analysed.
        time.Advance(10);
        TestFrame(176, 144).Textured().Block(60, 40, 48, {40, 40, 200}).Track();
        EXPECT_EQ(TrackOf(1).result, -3);

        bool moved = false;
        for (int step = 0; step < 10 && !moved; ++step) {
            time.Advance(40);
            TestFrame frame(176, 144);
            frame.Textured().Block(10 + 6 * step, 40, 48, {40, 40, 200});
            frame.Track();
            moved = TrackOf(1).result == -2;
        }
        EXPECT_TRUE(moved) << sensitivity;
        InitTrack(1, 0, 0, kTrackColourBox); // end this object's motion mode for the next round
        TrackDefaultsByName("SENSITIVITY");
    }
}

namespace {
// Checks that each row it is told of is still as it was the first time, and remembers the rows.
class CRowRecorder : public ITrackRowWatcher {
public:
    CRowRecorder(const std::vector<BYTE>& original, const std::vector<BYTE>& frame, int width)
        : m_original(original), m_frame(frame), m_rowBytes(std::size_t(width) * 3) {}
    void BeforeDrawing(int row) override {
        if (rows.count(row))
            return;
        const auto at = static_cast<std::ptrdiff_t>(std::size_t(row) * m_rowBytes);
        if (!std::equal(m_frame.begin() + at, m_frame.begin() + at + static_cast<std::ptrdiff_t>(m_rowBytes),
                        m_original.begin() + at))
            late.insert(row);
        rows.insert(row);
    }
    std::set<int> rows, late;

private:
    const std::vector<BYTE>& m_original;
    const std::vector<BYTE>& m_frame;
    std::size_t m_rowBytes;
};
// Everything that draws into a frame: a colour object on the subject, one whose colour is nowhere
// (its seed rings go to every edge, and the hints are drawn), a motion object, an overlay rectangle
// from (from, from) to (to, to), an overlay text and the recording sign.
void TrackEverythingThatDraws(int from, int to) {
    ASSERT_EQ(InitTrack(1, 160, 120, kTrackColourBox).bytes, 100);
    TrackCommandBlock nowhere = Block(INIT_TRACK, 2, RightCamera());
    nowhere.centreX = nowhere.centreY = 20;
    nowhere.colour = nowhere.initialColour = PackHsv(120, 80, 80);
    nowhere.radius = nowhere.initialRadius = PackHsv(1, 1, 1);
    ASSERT_EQ(Command(nowhere).bytes, 100);
    ASSERT_EQ(InitTrack(3, 0, 0, kTrackMotion).bytes, 100);
    TrackCommandBlock rect = Block(DRAW_OVERLAY_RECT, 4, 0);
    rect.x1 = rect.y1 = from;
    rect.x2 = rect.y2 = to;
    rect.colour = 5;
    ASSERT_EQ(Command(rect).bytes, 100);
    TrackCommandBlock text = Block(DRAW_OVERLAY_TEXT, 5, 0);
    text.x1 = text.y1 = 5;
    text.x2 = text.y2 = 6;
    ASSERT_EQ(Command(text, "CLICK ON SUBJECT TO RESUME").bytes, 100);
    ASSERT_EQ(Command(Block(DRAW_REC_SIGN, 6, 0)).bytes, 100);
}
} // namespace

// Whoever keeps the untouched picture for grabs keeps only the rows it is told of: every row the
// tracker draws into (objects, hints, overlays, the gauge) is told before the first change.
TEST(SoftTracker, EveryRowDrawnIntoIsToldBeforeItChanges) {
    TestFrame frame(320, 240);
    frame.Textured().Disc(160, 120, 20, kSubject);
    ASSERT_NO_FATAL_FAILURE(TrackEverythingThatDraws(30, 200));

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<BYTE> work = frame.Bytes();
        CRowRecorder recorder(frame.Bytes(), work, 320);
        EXPECT_EQ(SoftTrackingFrame(work.data(), 320, 240, &recorder), 1);
        EXPECT_TRUE(recorder.late.empty()) << *recorder.late.begin();
        int changed = 0;
        for (int row = 0; row < 240; ++row) {
            const auto at = static_cast<std::ptrdiff_t>(row * 320 * 3);
            if (!std::equal(work.begin() + at, work.begin() + at + 320 * 3, frame.Bytes().begin() + at)) {
                ++changed;
                EXPECT_TRUE(recorder.rows.count(row)) << row;
            }
        }
        EXPECT_GT(changed, 0);
        EXPECT_LT(recorder.rows.size(), 240u);
    }
}

TEST(SoftTracker, AThousandFramesAllocateNothing) {
    TestFrame frame(320, 240);
    frame.Textured().Disc(160, 120, 20, kSubject);
    ASSERT_NO_FATAL_FAILURE(TrackEverythingThatDraws(0, 50));

    std::vector<BYTE> work(frame.Bytes().size());
    for (int i = 0; i < 10; ++i) { // warm up (the clock's time zone, first use of statics)
        std::copy(frame.Bytes().begin(), frame.Bytes().end(), work.begin());
        SoftTrackingFrame(work.data(), 0, 320, 240);
    }
    long before = static_cast<long>(corvanta::test::ProcessAllocations());
    for (int i = 0; i < 1000; ++i) {
        std::copy(frame.Bytes().begin(), frame.Bytes().end(), work.begin());
        SoftTrackingFrame(work.data(), 0, 320, 240);
    }
    long after = static_cast<long>(corvanta::test::ProcessAllocations());
    EXPECT_EQ(after - before, 0);
    EXPECT_GT(TrackOf(1).result, 0);
    EXPECT_EQ(TrackOf(2).result, -1);
}
