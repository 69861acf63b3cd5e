// The main window's frame writer on the synthetic camera: frames land in the hour folder of their
// archive with the kind of their width, one archive object serves one folder named twice, and the
// refusals answer -1 and store nothing.
#include "tests/camera/MainWindowFixture.h"

#include "camera/FrameAccess.h"
#include "common/Clock.h"
#include "tests/fixtures/archive-reader/ArchiveReader.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace corvanta::test;

namespace {

class SurveillanceCapture : public MainWindowFixture {
protected:
    void SetUp() override {
        InstallClock(&clock);
        PrepareCamera("cam1", port);
        const std::string video = CameraKey("cam1") + "\\VideoDriver";
        StoreDword(video, "ResolutionX", 320);
        StoreDword(video, "ResolutionY", 240);
    }
    void TearDown() override {
        Stop();
        InstallClock(nullptr);
        std::string why;
        EXPECT_TRUE(CheckArchiveRoot(root.path().toStdString(), why)) << why;
    }
    void Directories(const std::string& motion, const std::string& stillness) {
        StoreString(CameraKey("cam1") + "\\Capture\\Motion", "Directory", motion);
        StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", stillness);
    }
    // The synthetic camera delivers its first frame a little after the start.
    void WaitForFrames() {
        ASSERT_TRUE(window->IsVideoReady());
        ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }));
    }
    std::vector<ArchiveFrame> Frames(const std::string& dir) {
        std::vector<ArchiveFrame> frames;
        std::string why;
        EXPECT_TRUE(ReadArchiveFolder(dir + "/20060304_05", frames, why)) << why;
        return frames;
    }

    CSimulatedClock clock{COleDateTime(2006, 3, 4, 5, 6, 7)};
    QTemporaryDir root;
};

TEST_F(SurveillanceCapture, FramesLandInTheirArchivesWithTheKindOfTheirWidth) {
    const std::string motion = root.path().toStdString() + "/motion",
                      stillness = root.path().toStdString() + "/still";
    Directories(motion, stillness);
    Start();
    WaitForFrames();
    int elapsed = 5;
    EXPECT_GT(window->SaveSurveillanceImage(elapsed, 1), 0);
    EXPECT_GE(elapsed, 0);
    EXPECT_GT(window->SaveSurveillanceImage(elapsed, 0), 0);
    EXPECT_GT(window->SaveSurveillanceImage(elapsed, 0), 0);
    const auto still = Frames(stillness), moved = Frames(motion);
    ASSERT_EQ(still.size(), 1u);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(still[0].kind, 4);
    EXPECT_EQ(still[0].hour, 5);
    EXPECT_EQ(still[0].secondOfHour, 6 * 60 + 7);

    // Refusals: another archive number, writing not allowed.
    EXPECT_EQ(window->SaveSurveillanceImage(elapsed, 2), -1);
    EXPECT_EQ(elapsed, -1);
    window->SetWritingAllowed(1, FALSE);
    EXPECT_EQ(window->SaveSurveillanceImage(elapsed, 1), -1);
    window->SetWritingAllowed(1, TRUE);
    EXPECT_EQ(Frames(stillness).size(), 1u);
}

TEST_F(SurveillanceCapture, FramesLostToAFolderThatCannotBeWrittenAreLoggedOnceARun) {
    namespace fs = std::filesystem;
    const std::string good = root.path().toStdString() + "/motion";
    // A folder that cannot be made: a file stands where its parent should be.
    const std::string bad = DataRoot() + "/a-file/motion";
    std::ofstream(DataRoot() + "/a-file") << "x";
    Directories(bad, root.path().toStdString() + "/still");
    Start();
    WaitForFrames();
    auto logged = [] {
        int lines = 0;
        std::error_code error;
        for (const auto& file : fs::directory_iterator(DataRoot() + "/Log", error)) {
            std::ifstream in(file.path());
            for (std::string line; std::getline(in, line);)
                lines += line.find("Motion capture cannot write into " + DataRoot() + "/a-file/motion") !=
                         std::string::npos;
        }
        return lines;
    };
    int elapsed = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(window->SaveSurveillanceImage(elapsed, 0), 0);
        EXPECT_EQ(elapsed, -1);
    }
    EXPECT_EQ(logged(), 1);

    // A frame stored ends the run; the next loss is logged again.
    ASSERT_TRUE(app->Settings()->SetString("Capture\\Motion\\Directory", good, 0));
    window->OpenSurveillanceArchive(0);
    EXPECT_GT(window->SaveSurveillanceImage(elapsed, 0), 0);
    EXPECT_GE(elapsed, 0);
    ASSERT_TRUE(app->Settings()->SetString("Capture\\Motion\\Directory", bad, 0));
    window->OpenSurveillanceArchive(0);
    for (int i = 0; i < 2; ++i)
        window->SaveSurveillanceImage(elapsed, 0);
    EXPECT_EQ(logged(), 2);
}

TEST_F(SurveillanceCapture, OneFolderNamedTwiceIsWrittenByOneArchive) {
    const std::string dir = root.path().toStdString() + "/both";
    Directories(dir, root.path().toStdString() + "/./both/");
    Start();
    WaitForFrames();
    int elapsed = 0;
    for (int kind : {0, 1, 0, 1})
        EXPECT_GT(window->SaveSurveillanceImage(elapsed, kind), 0);
    EXPECT_EQ(Frames(dir).size(), 4u);
}

// The idle motion capture thread sleeps between its looks; motion seen wakes it at once, so the
// first frame is written while the clock stands still.
TEST_F(SurveillanceCapture, MotionSeenWakesTheIdleCaptureThread) {
    const std::string motion = root.path().toStdString() + "/motion";
    Directories(motion, root.path().toStdString() + "/still");
    StoreDword(CameraKey("cam1") + "\\Capture\\Motion", "FrameRate", 5);
    StoreDword(CameraKey("cam1") + "\\Capture\\Motion", "Capture", 1);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 4);
    Start();
    WaitForFrames();
    EXPECT_FALSE(std::filesystem::exists(motion + "/20060304_05/index.idx"));
    window->SetMotionSeen(true);
    ASSERT_TRUE(window->IsMotionCaptureActive());
    EXPECT_TRUE(WaitFor([&] {
        return std::filesystem::exists(motion + "/20060304_05/index.idx") &&
               std::filesystem::file_size(motion + "/20060304_05/index.idx") >= 7;
    }));
    window->SetMotionSeen(false);
}

// The camera reopens while the motion capture and the stillness capture write frames, and its
// start-up is held past the frame lock's bound in real time (the cell answers its greeting only then):
// both threads go on reading the camera's frames and writing them all the while. scripts/tsan runs
// this case too.
TEST_F(SurveillanceCapture, BothCapturesGoOnWhileAReopenIsHeldPastTheFrameLocksBound) {
    const std::string motion = root.path().toStdString() + "/motion",
                      still = root.path().toStdString() + "/still";
    Directories(motion, still);
    StoreDword(CameraKey("cam1") + "\\Capture\\Motion", "FrameRate", 5);
    StoreDword(CameraKey("cam1") + "\\Capture\\Motion", "Capture", 1);
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "Capture", 1);
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "TimeInterval", 200);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 4);
    Start();
    WaitForFrames();
    window->SetMotionSeen(true);
    ASSERT_TRUE(window->IsMotionCaptureActive());
    // The frames an archive holds in this hour; its index grows by one record of 7 bytes a frame.
    auto stored = [](const std::string& dir) {
        std::error_code error;
        const auto size = std::filesystem::file_size(dir + "/20060304_05/index.idx", error);
        return error ? 0 : static_cast<int>((size + 1) / 7);
    };
    // Both threads pace themselves on the simulated clock: 10 ms of it every real millisecond.
    auto run = [&] {
        clock.Advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_TRUE(WaitFor([&] {
        run();
        return stored(motion) > 0 && stored(still) > 0;
    }));

    bool held = false;
    int motionHeld = 0, stillHeld = 0;
    cell.handler = [&](const PanelRecord& record) -> LRESULT {
        if (record.code != CTransparentWnd::kPanelGreeting || held)
            return 1;
        held = true;
        const int motionBefore = stored(motion), stillBefore = stored(still);
        using namespace std::chrono;
        const auto start = steady_clock::now();
        const auto past = start + milliseconds(CFrameAccess::kLockWaitMs + 1000);
        // Past the bound, and until both threads wrote frames of the new capture (60 s at most).
        while ((steady_clock::now() < past || stored(motion) < motionBefore + 3 ||
                stored(still) < stillBefore + 3) &&
               steady_clock::now() < start + seconds(60))
            run();
        motionHeld = stored(motion) - motionBefore;
        stillHeld = stored(still) - stillBefore;
        return 1;
    };
    EXPECT_EQ(SendCameraFinish(*window, 1, 0), 0);
    cell.handler = nullptr;
    EXPECT_TRUE(held);
    EXPECT_GE(motionHeld, 3);
    EXPECT_GE(stillHeld, 3);
    EXPECT_TRUE(window->IsVideoReady());
    window->SetMotionSeen(false);
}

TEST_F(SurveillanceCapture, MotionFramesKeepTheRateAndANewHourStartsANewFolder) {
    clock.Set(COleDateTime(2006, 3, 4, 14, 59, 58));
    const std::string motion = root.path().toStdString() + "/motion";
    Directories(motion, root.path().toStdString() + "/still");
    StoreDword(CameraKey("cam1") + "\\Capture\\Motion", "FrameRate", 5);
    StoreDword(CameraKey("cam1") + "\\Capture\\Motion", "Capture", 1);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 4);
    Start();
    WaitForFrames();
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.Advance(10);
            QTest::qWait(1);
        }
    };
    // Motion seen, but the archive may not grow: nothing is stored.
    window->SetWritingAllowed(0, FALSE);
    window->SetMotionSeen(true);
    ASSERT_TRUE(window->IsMotionCaptureActive());
    run(500);
    EXPECT_FALSE(std::filesystem::exists(motion + "/20060304_14"));
    window->SetWritingAllowed(0, TRUE);
    ASSERT_TRUE(WaitFor([&] {
        run(50);
        return std::filesystem::exists(motion + "/20060304_15/index.idx") &&
               std::filesystem::file_size(motion + "/20060304_15/index.idx") >= 7;
    }));
    window->SetMotionSeen(false);
    for (const char* folder : {"20060304_14", "20060304_15"}) {
        std::vector<ArchiveFrame> frames;
        std::string why;
        if (!std::filesystem::exists(motion + "/" + folder))
            continue;
        ASSERT_TRUE(ReadArchiveFolder(motion + "/" + folder, frames, why)) << why;
        std::map<int, int> perSecond;
        for (const ArchiveFrame& frame : frames) {
            // A record takes its time when appended, so a frame begun at 14:59:59.99 may say 15.
            if (folder[10] == '5') {
                EXPECT_EQ(frame.hour, 15);
            }
            ++perSecond[frame.secondOfHour];
        }
        for (const auto& [second, count] : perSecond)
            EXPECT_LE(count, 6) << folder << " second "
                                << second; // the rate, plus the frame that finds it exceeded
    }
}

} // namespace
