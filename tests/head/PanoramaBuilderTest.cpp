// The panorama builder without its dialogs: the capture's moves, waits and grabs, building the
// mosaic and its failures, the sliders, dragging and saving.
#include "head/PanoramaBuilder.h"
#include "head/TiltraxSvcSvrClient.h"
#include "platform/MessageBox.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/head/PanoramaTestSupport.h"

#include "common/SkeyraLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

using namespace corvanta::test;

namespace {

// Frames of a colour per grab: grab i is (i, 2i, 3i) when it is a whole frame.
CTestCamera::Frame Numbered(int grab, int width, int height) {
    return FlatFrame(width, height, static_cast<BYTE>(grab), static_cast<BYTE>(2 * grab),
                     static_cast<BYTE>(3 * grab));
}
CTestCamera::Frame Numbered(int grab) {
    return Numbered(grab, 176, 144);
}

// Frames with something to see: a gradient over the frame, different for every grab.
CTestCamera::Frame Textured(int grab) {
    CTestCamera::Frame f{176, 144, std::vector<BYTE>(176 * 144 * 3)};
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 176; ++x) {
            BYTE* p = &f.pixels[(static_cast<std::size_t>(y) * 176 + x) * 3];
            p[0] = static_cast<BYTE>(x + 10 * grab);
            p[1] = static_cast<BYTE>(y + 20);
            p[2] = static_cast<BYTE>(40 + grab * 15);
        }
    return f;
}

// A builder captured without a head (the places as commanded) on a recording clock.
struct Captured {
    explicit Captured(CTestCamera::Maker maker = Textured) : camera(std::move(maker)) {
        clock.Record(true);
        builder.Capture(camera, [this](int done) { progress.push_back(done); });
        clock.Record(false);
    }
    CRecordingClock clock;
    CTestCamera camera;
    CPanoramaBuilder builder;
    std::vector<int> progress;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Without an answering head each place is where the engine sent it: the snapshots lie where the
// head was commanded, and each move is waited for by its size.
TEST(PanoramaBuilder, CaptureVisitsEveryPlaceWaitsByTheMoveAndTakesAFrameAtEach) {
    SetUpEngine(176, 144);
    Captured c([](int grab) { return Numbered(grab); });
    ASSERT_EQ(c.builder.Count(), 3);
    EXPECT_EQ(c.progress, (std::vector<int>{1, 2, 3}));
    // (0, 0): no move; (-1, 0): -52 units = 131 pixels, 2 * 131 + 300; (1, 0): 262 pixels. Each
    // grab is followed by a frame height in milliseconds.
    EXPECT_EQ(c.clock.Waits(), (std::vector<std::int64_t>{144, 562, 144, 824, 144}));
    EXPECT_EQ(c.builder.Snapshots()[1].x, -131.0f);
    EXPECT_EQ(c.builder.Snapshots()[2].x, 131.0f);
    EXPECT_EQ(c.builder.Snapshots()[2].y, 0.0f);
    EXPECT_EQ(HeadRecordedPosition().rightPan, 52);
    EXPECT_EQ(c.camera.Grabs(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.builder.Snapshots()[static_cast<std::size_t>(i)].frame[2], 3 * i);
    EXPECT_TRUE(c.builder.Captured());
    EXPECT_FALSE(c.builder.MosaicReady());
}

TEST(PanoramaBuilder, AGrabThatIsNotAWholeFrameOfThePlannedSizeKeepsTheSnapshotsFrame) {
    SetUpEngine(176, 144, -120, 120, -80, 80);
    Captured c([](int grab) { return Numbered(grab); });
    ASSERT_EQ(c.builder.Count(), 15);
    // The second capture visits the places the first left and grabs these.
    auto second = [](int grab) -> CTestCamera::Frame {
        switch (grab) {
        case 1: { // a short frame
            CTestCamera::Frame f = Numbered(100);
            f.pixels.resize(f.pixels.size() - 3);
            return f;
        }
        case 2: // as many bytes, another size
            return Numbered(100, 144, 176);
        case 3: // the video size changed
            return Numbered(100, 320, 240);
        case 4: // no frame
            return {};
        default:
            return Numbered(80);
        }
    };
    CTestCamera camera(second);
    c.clock.Record(true);
    c.builder.Capture(camera, nullptr);
    ASSERT_EQ(camera.Grabs(), 15);
    for (int i = 0; i < 15; ++i) {
        const BYTE red = c.builder.Snapshots()[static_cast<std::size_t>(i)].frame[2];
        EXPECT_EQ(red, i >= 1 && i <= 4 ? 3 * i : 240) << i;
    }
}

TEST(PanoramaBuilder, WithoutSnapshotsTheBuildFailsWithNullImageAndTheMouseDoesNothing) {
    SetUpEngine(176, 144, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    platform::CMessageBoxRecorder boxes;
    CRecordingClock clock;
    CTestCamera camera([](int grab) { return Numbered(grab); });
    CPanoramaBuilder builder;
    ASSERT_EQ(builder.Count(), 0);
    // Before a capture nothing is built.
    EXPECT_FALSE(builder.BuildMosaic());
    EXPECT_FALSE(builder.MosaicReady());
    clock.Record(true);
    builder.Capture(camera, nullptr);
    EXPECT_EQ(camera.Grabs(), 0);
    EXPECT_FALSE(builder.BuildMosaic());
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Null Image"}));
    // The ready flag is set all the same; with no mosaic the mouse does nothing.
    EXPECT_TRUE(builder.MosaicReady());
    EXPECT_FALSE(builder.Mosaic().Exists());
    EXPECT_FALSE(builder.ButtonDown(10, 10));
    EXPECT_FALSE(builder.MouseMove(20, 20));
    EXPECT_FALSE(builder.ButtonUp());
    EXPECT_FALSE(builder.Dragging());
}

TEST(PanoramaBuilder, AFailedBuildShowsOneBoxAndKeepsThePreviousMosaic) {
    SetUpEngine(176, 144, -120, 120, -80, 80);
    platform::CMessageBoxRecorder boxes;
    Captured c;
    ASSERT_TRUE(c.builder.BuildMosaic());
    EXPECT_TRUE(c.builder.MosaicReady());
    EXPECT_TRUE(boxes.Records().empty());
    const std::vector<BYTE> before = c.builder.Mosaic().Pixels();
    const int row = c.builder.Mosaic().Row(), height = c.builder.Mosaic().Height();
    // Every pixel of the built mosaic was drawn or filled from a neighbour: no black left in the
    // middle.
    const BYTE* middle = c.builder.Mosaic().PixelAt(row / 2, height / 2);
    EXPECT_NE(middle[0] + middle[1] + middle[2], 0);

    // Twice the vertical angle: the top rows of the upper snapshots reach past the sphere.
    HeadEngineChange([](HeadEngineState& s) { s.degreesPerImage[1] = 77.2f; });
    c.builder.SetUpSphere();
    c.builder.FillRadialTable();
    EXPECT_FALSE(c.builder.BuildMosaic());
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Coords out of bounds"}));
    EXPECT_EQ(c.builder.Mosaic().Pixels(), before);
    EXPECT_EQ(c.builder.Mosaic().Row(), row);
    EXPECT_EQ(c.builder.Mosaic().Height(), height);
}

// Limits that leave the head's zero position out of the grid: the mosaic is centred on it but sized
// by the snapshots, so most pixels fall outside. One box, and the total in the program log.
TEST(PanoramaBuilder, PixelsOutsideTheMosaicGiveOneBoxPerBuildAndTheirTotalInTheLog) {
    SetUpEngine(176, 144, 60, 150, -55, 55);
    platform::CMessageBoxRecorder boxes;
    Captured c;
    ASSERT_EQ(c.builder.Count(), 2);
    EXPECT_EQ(c.builder.Cells()[0], (PanoramaCell{1, 0}));
    EXPECT_EQ(c.builder.Cells()[1], (PanoramaCell{2, 0}));
    EXPECT_TRUE(c.builder.BuildMosaic());
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text.rfind("Index:", 0), 0u) << boxes.Records()[0].text;
    const std::string log = ReadFile(CSkeyraLog().GetPath());
    const std::size_t at = log.find("\tPanorama: ");
    ASSERT_NE(at, std::string::npos) << log;
    const long total = std::stol(log.substr(at + 11));
    EXPECT_GT(total, 10000);
    EXPECT_NE(log.find(boxes.Records()[0].text), std::string::npos);
}

TEST(PanoramaBuilder, SlidersScaleThePlacesAndChangeTheDegreesPerImageWithinTwentyToAHundred) {
    SetUpEngine(176, 144);
    platform::CMessageBoxRecorder boxes;
    {
        CPanoramaBuilder idle;
        EXPECT_FALSE(idle.OnSliderMove(CPanoramaBuilder::kSpacingX, 500)); // not captured: nothing
        EXPECT_EQ(idle.Snapshots()[2].x, 132.0f);
    }
    Captured c;
    CPanoramaBuilder& b = c.builder;
    ASSERT_TRUE(b.BuildMosaic());
    auto places = [&] {
        std::vector<float> xs;
        for (const auto& s : b.Snapshots())
            xs.push_back(s.x);
        return xs;
    };
    const std::vector<float> start = places();
    ASSERT_EQ(start, (std::vector<float>{0.0f, -131.0f, 131.0f}));

    // Spacing: 0 leaves the places, 500 doubles them, and -500 puts them at 0; the next change
    // scales the places from before, so 0 brings them back.
    struct Step {
        int position;
        std::vector<float> xs;
    };
    const Step steps[] = {{0, start},
                          {500, {0.0f, -262.0f, 262.0f}},
                          {0, start},
                          {-500, {0.0f, 0.0f, 0.0f}},
                          {-500, {0.0f, 0.0f, 0.0f}},
                          {0, start},
                          {-500, {0.0f, 0.0f, 0.0f}},
                          {250, {0.0f, -196.5f, 196.5f}}};
    for (const Step& step : steps) {
        b.OnSliderMove(CPanoramaBuilder::kSpacingX, step.position);
        EXPECT_EQ(places(), step.xs) << step.position;
    }
    EXPECT_TRUE(b.Mosaic().IsPreview());
    EXPECT_TRUE(b.OnSliderEnd());
    EXPECT_FALSE(b.Mosaic().IsPreview());

    // Curvature: the degrees per image times the factor over the previous one, kept within 20 .. 100.
    struct Curve {
        int slider, position;
        float degrees; // entry 0 or 1 afterwards
        bool drawn;
    };
    const Curve curves[] = {
        {CPanoramaBuilder::kCurveX, -276, 44.76f * 0.448f, true},
        {CPanoramaBuilder::kCurveX, -277, 44.76f * 0.448f, false},
        {CPanoramaBuilder::kCurveX, 0, 44.76f, true},
        {CPanoramaBuilder::kCurveY, 240, 38.6f * 0.52f, true},
        {CPanoramaBuilder::kCurveY, 241, 38.6f * 0.52f, false},
    };
    for (const Curve& curve : curves) {
        b.OnSliderEnd();
        EXPECT_EQ(b.OnSliderMove(curve.slider, curve.position), curve.drawn) << curve.position;
        const int entry = curve.slider == CPanoramaBuilder::kCurveX ? 0 : 1;
        EXPECT_NEAR(HeadEngineSettings().degreesPerImage[entry], curve.degrees, 1e-3) << curve.position;
        // An ignored move changes nothing: the mosaic stays.
        EXPECT_EQ(b.Mosaic().IsPreview(), curve.drawn) << curve.position;
    }
    EXPECT_NEAR(b.PreviousFactor(CPanoramaBuilder::kCurveY), 0.52f, 1e-6);
    EXPECT_TRUE(boxes.Records().empty());
}

TEST(PanoramaBuilder, TheDestructorGivesTheEngineBackItsDegreesPerImage) {
    SetUpEngine(176, 144);
    {
        Captured c;
        c.builder.OnSliderMove(CPanoramaBuilder::kCurveX, -200);
        c.builder.OnSliderMove(CPanoramaBuilder::kCurveY, 200);
        ASSERT_NEAR(HeadEngineSettings().degreesPerImage[0], 44.76f * 0.6f, 1e-3);
        ASSERT_NEAR(HeadEngineSettings().degreesPerImage[1], 38.6f * 0.6f, 1e-3);
    }
    EXPECT_EQ(HeadEngineSettings().degreesPerImage[0], 44.76f);
    EXPECT_EQ(HeadEngineSettings().degreesPerImage[1], 38.6f);
}

TEST(PanoramaBuilder, DraggingTakesTheSnapshotOutMovesItAndRecordsItsPlaces) {
    SetUpEngine(176, 144);
    platform::CMessageBoxRecorder boxes;
    Captured c;
    CPanoramaBuilder& b = c.builder;
    // Before a build the mouse does nothing.
    EXPECT_FALSE(b.ButtonDown(10, 10));
    ASSERT_TRUE(b.BuildMosaic());
    const int ws2 = b.Mosaic().Row() / 2, h2 = b.Mosaic().Height() / 2, d = CPanoramaBuilder::kDisplayOffset;
    // Outside every snapshot: nothing selected.
    EXPECT_FALSE(b.ButtonDown(1, 1));
    EXPECT_FALSE(b.Dragging());
    // The middle of the mosaic is snapshot 0's, whose pixels leave the mosaic.
    const double weightBefore =
        b.Mosaic().Weights()[static_cast<std::size_t>(b.Mosaic().Height() / 2) * b.Mosaic().Row() +
                             b.Mosaic().Width() / 2];
    auto down = b.ButtonDown(ws2, h2 + d);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->snapshot, 0);
    EXPECT_EQ(down->x, 0.0f);
    EXPECT_TRUE(b.Dragging());
    EXPECT_LT(b.Mosaic().Weights()[static_cast<std::size_t>(b.Mosaic().Height() / 2) * b.Mosaic().Row() +
                                   b.Mosaic().Width() / 2],
              weightBefore);
    // Ten pixels right and five down: the place's x falls by 10, its y grows by 5.
    ASSERT_TRUE(b.MouseMove(ws2 + 10, h2 + d + 5));
    EXPECT_TRUE(b.DragPicture().Drawn());
    EXPECT_EQ(b.DragPicture().Width() % 4, 0);
    auto up = b.ButtonUp();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->snapshot, 0);
    EXPECT_EQ(up->x, -10.0f);
    EXPECT_EQ(up->y, 5.0f);
    EXPECT_TRUE(b.BuildMosaic());
    // The flag stays until the next button down.
    EXPECT_TRUE(b.Dragging());
    EXPECT_FALSE(b.ButtonDown(1, 1));
    EXPECT_FALSE(b.Dragging());
    EXPECT_FALSE(b.ButtonUp());

    // While a preview stands in for the mosaic the mouse does nothing.
    b.OnSliderMove(CPanoramaBuilder::kSpacingY, 10);
    ASSERT_TRUE(b.Mosaic().IsPreview());
    EXPECT_FALSE(b.ButtonDown(ws2, h2 + d));
    EXPECT_FALSE(b.ButtonUp());
    EXPECT_TRUE(boxes.Records().empty());
}

// A snapshot dragged toward the middle grows past its drag picture, which was sized when the drag
// began: the pixels that no longer fit are skipped, and the drag ends with one box about them.
TEST(PanoramaBuilder, ADragThatOutgrowsItsPictureGivesOneBoxAtItsEnd) {
    SetUpEngine(176, 144);
    platform::CMessageBoxRecorder boxes;
    Captured c;
    CPanoramaBuilder& b = c.builder;
    ASSERT_TRUE(b.BuildMosaic());
    ASSERT_TRUE(boxes.Records().empty());
    // Snapshot 2 lies 31 degrees to the left, squeezed by the sphere; grab it in its middle.
    const PanoramaSnapshot& s = b.Snapshots()[2];
    const int x = b.Mosaic().Row() / 2 + static_cast<int>((s.minimum.x + s.maximum.x) / 2);
    const int y = b.Mosaic().Height() / 2 - static_cast<int>((s.minimum.y + s.maximum.y) / 2) +
                  CPanoramaBuilder::kDisplayOffset;
    auto down = b.ButtonDown(x, y);
    ASSERT_TRUE(down);
    ASSERT_EQ(down->snapshot, 2);
    const int pictureWidth = b.DragPicture().Width();
    for (int step = 1; step <= 10; ++step)
        b.MouseMove(x + 10 * step, y);
    EXPECT_EQ(b.DragPicture().Width(), pictureWidth);
    EXPECT_TRUE(boxes.Records().empty());
    auto up = b.ButtonUp();
    ASSERT_TRUE(up);
    EXPECT_EQ(up->x, s.x);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text.rfind("Index:", 0), 0u) << boxes.Records()[0].text;
}

TEST(PanoramaBuilder, AnEntryGivesItsSnapshotItsPlaceAndRebuilds) {
    SetUpEngine(176, 144);
    Captured c;
    CPanoramaBuilder& b = c.builder;
    ASSERT_TRUE(b.BuildMosaic());
    PanoramaHistoryEntry entry;
    entry.positions = {0, 0, 0, 0};
    entry.snapshot = 2;
    entry.x = 100.0f;
    entry.y = -7.0f;
    EXPECT_TRUE(b.ApplyEntry(entry));
    EXPECT_EQ(b.Snapshots()[2].x, 100.0f);
    EXPECT_EQ(b.Snapshots()[2].y, -7.0f);
    EXPECT_FALSE(b.Mosaic().IsPreview());
    // A slider entry scales by the factors over the previous ones.
    PanoramaHistoryEntry slider;
    slider.positions = {500, 0, 0, 0};
    EXPECT_TRUE(b.ApplyEntry(slider));
    EXPECT_EQ(b.Snapshots()[2].x, 200.0f);
}

TEST(PanoramaBuilder, SaveWritesTheMosaicAndEachSnapshotBesideIt) {
    SetUpEngine(175, 144);
    Captured c([](int grab) { return Numbered(grab + 1, 175, 144); });
    ASSERT_TRUE(c.builder.BuildMosaic());
    const std::string folder = DataRoot() + "/a.b";
    std::filesystem::create_directory(folder);
    c.builder.Save(folder + "/pano.bmp");
    EXPECT_EQ(std::filesystem::file_size(folder + "/pano.bmp"),
              54u + static_cast<std::uintmax_t>(c.builder.Mosaic().Row()) * c.builder.Mosaic().Height() * 3);
    for (int i = 0; i < 3; ++i) {
        const std::string name = folder + "/pano0" + std::to_string(i) + ".bmp";
        ASSERT_EQ(std::filesystem::file_size(name), 54u + 76032u) << name;
        EXPECT_EQ(static_cast<BYTE>(ReadFile(name)[54 + 2]), 3 * (i + 1)) << name;
    }
    // A file that cannot be written is skipped; the others are written.
    std::filesystem::remove(folder + "/pano01.bmp");
    std::filesystem::create_directory(folder + "/pano01.bmp");
    std::filesystem::remove(folder + "/pano00.bmp");
    c.builder.Save(folder + "/pano.bmp");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/pano01.bmp"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/pano00.bmp"));
}

// With a head that answers at once: no move, no wait; a move of 50 pixels, 400 ms; every grab, a
// frame height (here one pixel is one degree and one head unit).
TEST(PanoramaBuilder, WaitsForTheMovementTheHeadReports) {
    CRecordingClock clock; // first: the head client's threads wait on it too
    HeadService service({"--speed", "0"});
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("Lumivue: cam1", false));
    float pan = 0, tilt = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(client.get_device_handle() == 0 && client.get_position(pan, tilt)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    HeadEngineSetClient(&client);
    SetUpEngine(66, 144, 0, 50, 0, 0);
    HeadResetScales();
    HeadEngineChange([](HeadEngineState& s) {
        s.degreesPerImage[0] = 66.0f;
        s.degreesPerImage[1] = 144.0f;
    });
    {
        CTestCamera camera([](int grab) { return Numbered(grab, 66, 144); });
        CPanoramaBuilder builder;
        ASSERT_EQ(builder.Count(), 2);
        clock.Record(true);
        builder.Capture(camera, nullptr);
        clock.Record(false);
        EXPECT_EQ(clock.Waits(), (std::vector<std::int64_t>{144, 400, 144}));
        EXPECT_EQ(builder.Snapshots()[1].x, 50.0f);
    }
    service.Idle();
    EXPECT_EQ(service.Last("move_to").param, "50.000000,-0.000000");
    HeadEngineSetClient(nullptr);
}
