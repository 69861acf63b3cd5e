#include "head/TrackOverlay.h"

#include "common/Clock.h"
#include "tests/head/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace corvanta::test;

namespace {

constexpr Bgr kGrey{100, 100, 100};

// The frame's pixels from row y1 down to row y0 (top of the picture first): '.' the grey
// background, '#' white, 'o' black, 'g' green, 'r' red, '?' anything else.
std::string Art(const TestFrame& frame, int x0, int y0, int x1, int y1) {
    std::string art;
    for (int y = y1; y >= y0; --y) {
        for (int x = x0; x <= x1; ++x) {
            Bgr c = frame.Get(x, y);
            art += c == kGrey                ? '.'
                   : c == Bgr{255, 255, 255} ? '#'
                   : c == Bgr{0, 0, 0}       ? 'o'
                   : c == Bgr{0, 255, 0}     ? 'g'
                   : c == Bgr{0, 0, 255}     ? 'r'
                                             : '?';
        }
        art += '\n';
    }
    return art;
}

TestFrame Grey(int width, int height) {
    TestFrame frame(width, height);
    frame.Fill(kGrey);
    return frame;
}

} // namespace

TEST(TrackOverlay, AGlyphIsItsStrokes) {
    // "C" is "-26/1\3": the top and bottom dashes on the right half, a slash from the middle of
    // the left edge up to the top centre and a backslash from the bottom centre up to it.
    TestFrame frame = Grey(10, 9);
    DrawVectorGlyph(1, 1, 6, 6, 15, 'C', frame.View());
    EXPECT_EQ(Art(frame, 0, 0, 9, 8), "..........\n"
                                      "....####..\n"
                                      "...#......\n"
                                      "..#.......\n"
                                      ".#........\n"
                                      "..#.......\n"
                                      "...#......\n"
                                      "....####..\n"
                                      "..........\n");
    // A character without strokes (the space) draws nothing; "." is a two-pixel mark.
    TestFrame marks = Grey(10, 9);
    DrawVectorGlyph(1, 1, 6, 6, 15, ' ', marks.View());
    DrawVectorGlyph(1, 1, 6, 6, 15, '.', marks.View());
    EXPECT_EQ(Art(marks, 0, 0, 9, 3), "..........\n"
                                      "....#.....\n"
                                      "....#.....\n"
                                      "..........\n");
}

TEST(TrackOverlay, ClickOnSubjectGolden) {
    TestFrame frame = Grey(120, 16);
    DrawClickOnSubject(frame.View());
    // The outline ('o') around each stroke ('#') keeps the text readable on any picture.
    // clang-format off
    const std::string golden =
        "........................................................................................................................\n"
        "........................................................................................................................\n"
        "........................................................................................................................\n"
        ".......oooooooo.....ooooooooo..oooooooo...ooo.......ooooooooooo...ooo.......ooooooooooo...ooooooooooooooooooooooooooo.oo\n"
        "......oo####o#o.....o#######o.oo####o#o..oo#o.......o#######o#oo..o#o.......o#######o#o...o#o#######o#######o#######o.##\n"
        ".....oo#ooooo#o.....oooo#oooooo#ooooo#o.oo#oo.......o#ooooo#o##oo.o#o.......o#ooooooo#o...o#o#oooo#ooooo#oooo#oooooooo##\n"
        "....oo#oo...o#o........o#o..oo#oo...o#ooo#oo........o#o...o#o#o#ooo#o.......o#ooooooo#o...o#o#ooo#oooooo#o..o#oooo..o#o#\n"
        "....o#oo....o#o........o#o..o#oo....o####oo.........o#o...o#o#oo#oo#o.......o#######o#o..oo#o#######o#oo#o..o####o..o#o#\n"
        "....oo#oo...o#o........o#o..oo#oo...o#ooo#oo........o#o...o#o#ooo#o#o.......ooooooo#o#o.oo##o#ooooo#o#oo#o..o#oooo..o#o#\n"
        ".....oo#ooooo#oooooooooo#oooooo#ooooo#o.oo#oo.......o#ooooo#o#o.oo##o.......ooooooo#o#ooo#o#o#ooooo#o#oo#o..o#oooooooo##\n"
        "......oo####o#######o#######o.oo####o#o..oo#o.......o#######o#o..oo#o.......o#######o####oo#o#######o####o..o#######o.o#\n"
        ".......oooooooooooooooooooooo..oooooooo...ooo.......ooooooooooo...ooo.......oooooooooooooooooooooooooooooo..ooooooooo..o\n"
        "........................................................................................................................\n"
        "........................................................................................................................\n"
        "........................................................................................................................\n"
        "........................................................................................................................\n";
    // clang-format on
    EXPECT_EQ(Art(frame, 0, 0, 119, 15), golden);
}

TEST(TrackOverlay, LinesRectanglesAndColours) {
    TestFrame frame = Grey(20, 10);
    TestFrame untouched = frame;
    DrawLine(2, 2, 15, 7, 0, frame.View());         // colour 0: nothing
    DrawLine(4, 4, 4, 4, 15, frame.View());         // one point: nothing
    DrawLine(-30, 100, -40, 200, 15, frame.View()); // both ends clamp onto one corner: nothing
    EXPECT_EQ(frame.Bytes(), untouched.Bytes());

    DrawRect(0, 1, 1, 3, 3, frame.View()); // colour 0 is grey (100, 100, 100) for a rectangle
    DrawRect(4, 6, 1, 8, 3, frame.View());
    EXPECT_EQ(frame.Get(6, 1), (Bgr{255, 0, 0}));
    EXPECT_EQ(frame.Get(7, 2), kGrey); // the inside stays
    DrawRect(0x123456, 12, 1, 14, 3, frame.View());
    EXPECT_EQ(frame.Get(14, 3), (Bgr{0x56, 0x34, 0x12}));

    // Past the border the end points are moved onto it, not cut.
    TestFrame border = Grey(20, 10);
    DrawLine(-10, 5, 3, 5, 2, border.View());
    DrawLine(10, 2, 10, 50, 3, border.View());
    DrawRect(15, -5, 8, 500, 500, border.View());
    EXPECT_EQ(Art(border, 0, 0, 19, 9), "####################\n"
                                        "####################\n"
                                        "..........g.........\n"
                                        "..........g.........\n"
                                        "rrrr......g.........\n"
                                        "..........g.........\n"
                                        "..........g.........\n"
                                        "..........g.........\n"
                                        "....................\n"
                                        "....................\n");

    // The contrast colour: white on dark pixels, black on light ones.
    TestFrame contrast(2, 1);
    contrast.Set(0, 0, {120, 130, 135});
    contrast.Set(1, 0, {130, 130, 130});
    DrawLine(0, 0, 1, 0, kContrastColour, contrast.View());
    EXPECT_EQ(contrast.Get(0, 0), (Bgr{255, 255, 255}));
    EXPECT_EQ(contrast.Get(1, 0), (Bgr{0, 0, 0}));
}

TEST(TrackOverlay, TheGaugeAtSensitivityZeroStartsItsBoxAtXPlus22) {
    SetGaugeOrigin(10, 2);
    TestFrame frame = Grey(60, 16);
    int peak = 5;
    DrawSensitivityGauge(0, 0, peak, -3, frame.View());
    EXPECT_EQ(peak, 0); // limited to the sensitivity
    // Bar of length 0, the peak mark at X + 16 + 5 (the peak before this frame), the arrows, the box
    // from X + 22 to X + 39 with " 0" in it, and the peak (now 0) at X + 2 in red.
    // clang-format off
    const std::string golden =
        "............................................................\n"
        "............................................................\n"
        "............................................................\n"
        "................................gggggggggggggggggg..........\n"
        "...........oooooooo............rg.......oooooooo.g..........\n"
        "...........orrrrrro............rg.......oggggggo.g..........\n"
        "...........orooorro..........ggrg.......ogoooggo.g.gg.......\n"
        "...........oroororo.........gg.rg.......ogoogogo.g..gg......\n"
        "...........orrrooro........ggggrg.......ogggoogo.gggggg.....\n"
        "...........orroooro.........gg.rg.......oggooogo.g..gg......\n"
        "...........orooooro..........ggrg.......ogoooogo.g.gg.......\n"
        "...........orrrrrro............rg.......oggggggo.g..........\n"
        "...........oooooooo.............g.......oooooooo.g..........\n"
        "................................gggggggggggggggggg..........\n"
        "............................................................\n"
        "............................................................\n";
    // clang-format on
    EXPECT_EQ(Art(frame, 0, 0, 59, 15), golden);
    for (int y = 2; y <= 12; ++y)
        EXPECT_EQ(frame.Get(10 + 22, y), (Bgr{0, 255, 0})) << y;
    SetGaugeOrigin(0, 0);
}

TEST(TrackOverlay, ThePeakHoldFollowsTheLevel) {
    struct Case {
        int sensitivity, level, peak, result, after;
    };
    const Case cases[] = {
        {50, 30, 10, -3, 30}, // a higher level is held
        {50, 30, 40, -3, 40}, // a lower one is not
        {50, 60, 10, -2, 10}, // above the sensitivity at -2: kept as it was
        {50, 60, 10, -3, 50}, // otherwise limited to the sensitivity
        {50, 30, 20, -1, 0},  // a hand-over clears it
    };
    for (const auto& c : cases) {
        TestFrame frame = Grey(120, 20);
        int peak = c.peak;
        DrawSensitivityGauge(c.sensitivity, c.level, peak, c.result, frame.View());
        EXPECT_EQ(peak, c.after) << c.level << " " << c.peak << " " << c.result;
    }
}

TEST(TrackOverlay, TheRecordingSignShowsInOddSecondsOnly) {
    CSimulatedClock clock(COleDateTime(2009, 3, 5, 12, 0, 1));
    InstallClock(&clock);
    TestFrame odd = Grey(40, 20);
    DrawRecSign(odd.View());
    EXPECT_EQ(odd.Get(5, 20 - 6), (Bgr{0, 0, 255}));
    EXPECT_EQ(odd.Get(5 + 4, 20 - 6), (Bgr{1, 1, 1}));
    TestFrame text = Grey(40, 20);
    DrawVectorText(11, 20 - 9, 6, 6, 0xFF0000, "REC", text.View());
    for (int x = 11; x < 40; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(odd.Get(x, y), text.Get(x, y)) << x << "," << y;

    clock.Advance(1000);
    TestFrame even = Grey(40, 20);
    DrawRecSign(even.View());
    EXPECT_EQ(even.Bytes(), Grey(40, 20).Bytes());
    InstallClock(nullptr);
}

TEST(TrackOverlay, TheDiagnosisNamesTheWinningReason) {
    struct Case {
        ColourRejections counts;
        const char* message;
    };
    // Counters: below 120, 120..239, 240 up, unsaturated, saturated, dim, bright.
    const Case cases[] = {
        {{5, 0, 0, 10, 0, 0, 0}, "Too RED"}, // hues below 120 are the reds of blue-green-red frames
        {{0, 4, 4, 0, 0, 0, 0}, "Too GREEN"},       {{0, 0, 6, 0, 0, 0, 0}, "Too BLUE"},
        {{0, 0, 0, 7, 0, 3, 0}, "Too DIM"}, // 3 >= 7 / 2
        {{0, 0, 0, 0, 0, 0, 2}, "Too BRIGHT"},      {{0, 0, 0, 0, 9, 0, 0}, "Too SATURATED"},
        {{3, 0, 0, 9, 0, 0, 0}, "Too UNSATURATED"}, // 3 < 9 / 2
    };
    for (const auto& c : cases) {
        TestFrame frame = Grey(120, 30);
        DrawColourDiagnosis(c.counts, frame.View());
        TestFrame expected = Grey(120, 30);
        DrawVectorText(5, 15, 6, 6, 15, c.message, expected.View());
        DrawClickOnSubject(expected.View());
        EXPECT_EQ(frame.Bytes(), expected.Bytes()) << c.message;
    }
}

TEST(TrackOverlay, ARedSceneIsTooRed) {
    TestFrame red(176, 144);
    red.Fill({0, 0, 255});
    ASSERT_EQ(InitTrack(1, 88, 72, kTrackColourBox).bytes, 100);
    TestFrame expected = red;
    DrawVectorText(5, 15, 6, 6, 15, "Too RED", expected.View());
    DrawClickOnSubject(expected.View());
    EXPECT_EQ(red.Track().Bytes(), expected.Bytes());
}

TEST(TrackOverlay, TheTrackerDrawsItsStateAndTheCallersOverlays) {
    TestFrame frame(176, 144);
    frame.Textured();
    TestFrame never = frame;
    DrawVectorText(5, 5, 6, 6, 15, "Never called", never.View());
    EXPECT_EQ(frame.Track().Bytes(), never.Bytes());

    Command(Block(LOAD_RESFILE, 0, 0)); // taken, does nothing
    TestFrame error = frame;
    DrawVectorText(5, 5, 6, 6, 15, "Called with error", error.View());
    EXPECT_EQ(frame.Track().Bytes(), error.Bytes());

    // The text is copied: the caller's buffer may change or go at once.
    char text[300];
    std::memset(text, 'A', sizeof text);
    text[299] = '\0';
    TrackCommandBlock draw = Block(DRAW_OVERLAY_TEXT, 1, 0);
    draw.x1 = 5;
    draw.y1 = 60;
    draw.x2 = 6;
    draw.y2 = 6;
    draw.colour = 15;
    ASSERT_EQ(Command(draw, text).bytes, 100);
    std::memset(text, 'Z', 10);
    TrackCommandBlock box = Block(DRAW_OVERLAY_RECT, 2, 0);
    box.x1 = 10, box.y1 = 10, box.x2 = 40, box.y2 = 30, box.colour = 0;
    ASSERT_EQ(Command(box).bytes, 100);
    TestFrame drawn = frame;
    DrawVectorText(5, 60, 6, 6, 15, std::string(255, 'A').c_str(), drawn.View());
    DrawRect(0, 10, 10, 40, 30, drawn.View());
    EXPECT_EQ(frame.Track().Bytes(), drawn.Bytes());

    EXPECT_EQ(Command(Block(CLEAR_OVERLAY_TEXT, 1, 0)).bytes, 100);
    EXPECT_EQ(Command(Block(CLEAR_OVERLAY_TEXT, 1, 0)).bytes, 0);
    EXPECT_EQ(Command(Block(CLEAR_OVERLAY_RECT, 2, 0)).bytes, 100);
    TestFrame cleared = frame;
    DrawVectorText(5, 5, 6, 6, 15, "CLEAR_OVERLAY_RECT", cleared.View());
    EXPECT_EQ(frame.Track().Bytes(), cleared.Bytes());
}
