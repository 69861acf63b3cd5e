// The consumers of the camera's frames read them one way: the current frame, or none. A consumer
// whose source never gives one (its frame lock is never had, no frame comes) neither takes the lock
// nor lets it go, writes nothing, and says so once in the program log; after a frame came, the next
// miss is said again.
#include "camera/AlarmSenders.h"
#include "camera/ClipRecorder.h"
#include "camera/FrameSource.h"
#include "camera/KeptTimers.h"
#include "camera/ScheduleGates.h"
#include "camera/SurveillanceCapture.h"
#include "camera/TrackingState.h"
#include "camera/WindowSettings.h"
#include "camera/WndPanoramaCamera.h"
#include "common/Settings.h"
#include "outside/capturio/Capvid.h"
#include "platform/MessageWindow.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using corvanta::test::DataRoot;

namespace {

// Video, a capture object, and no frame: the frame lock is never had, and CurrentFrame gives what
// the test set (none at first). Every call of the lock and of the frames is counted.
class StubFrames final : public IFrameSource {
public:
    BOOL LockFrameAccess() override {
        ++locks;
        return FALSE;
    }
    void UnlockFrameAccess() override { ++unlocks; }
    CameraFrame CurrentFrame(bool) override {
        ++reads;
        return frame;
    }
    bool IsGrabbing() const override { return false; }
    CCapvid* GetCapvid() const override { return &m_capvid; }
    void RestoreFrameCallback() override {}
    BOOL IsVideoReady() const override { return TRUE; }
    int DisplayWidth() const override { return 320; }
    int DisplayHeight() const override { return 240; }

    std::atomic<int> locks{0}, unlocks{0}, reads{0};
    CameraFrame frame;

private:
    mutable CCapvid m_capvid;
};

class TrackingOff final : public ITrackingState {
public:
    BOOL IsTracking() const override { return FALSE; }
    DWORD GetTrackingMode() const override { return 0; }
};

class FrameConsumers : public ::testing::Test {
protected:
    void SetUp() override {
        settings.RegisterString("HttpSvr\\Home", Folder("web"), 0);
        settings.RegisterString("Capture\\Motion\\Directory", Folder("motion"), 0);
        settings.RegisterString("Capture\\Stillness\\Directory", Folder("still"), 0);
        settings.RegisterString("Capture\\Snapshots\\Directory", Folder("snapshots"), 0);
        windowSettings = std::make_unique<CWindowSettings>(&settings);
    }
    static std::string Folder(const std::string& name) { return DataRoot() + "/consumers/" + name; }
    // Files written under the consumers' folders.
    static int Files() {
        int files = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(DataRoot() + "/consumers", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            files += it->is_regular_file() ? 1 : 0;
        return files;
    }
    // The program log's lines saying that `who` got no frame.
    static int Misses(const std::string& who) {
        int lines = 0;
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(DataRoot() + "/Log", error)) {
            std::ifstream in(file.path());
            for (std::string line; std::getline(in, line);)
                lines += line.find(who + " got no frame from the camera") != std::string::npos;
        }
        return lines;
    }

    CSettings settings;
    std::unique_ptr<CWindowSettings> windowSettings;
    StubFrames frames;
};

TEST_F(FrameConsumers, AConsumerWhoseSourceNeverGivesAFrameTakesNoLockWritesNothingAndSaysItOnce) {
    CScheduleGates gates;
    TrackingOff tracking;
    const std::atomic<bool> shuttingDown{false};
    CSurveillanceCapture capture(*windowSettings, gates, tracking, frames, shuttingDown, {});
    auto alarms =
        std::make_shared<CAlarmSenders>(*windowSettings, gates, frames, "cam1", CAlarmSenders::Window{});
    platform::CMessageWindow timerWindow;
    CKeptTimers timers(timerWindow);
    CClipRecorder clips(*windowSettings, frames, timers, {});
    CWndPanoramaCamera panorama(frames);

    const struct {
        const char* who;
        std::function<void()> consume;
    } consumers[] = {
        {"Motion capture",
         [&] {
             int elapsed = 0;
             EXPECT_EQ(capture.SaveSurveillanceImage(elapsed, 0), 0);
             EXPECT_EQ(elapsed, -1);
         }},
        {"Stillness capture",
         [&] {
             int elapsed = 0;
             EXPECT_EQ(capture.SaveStillnessFrame(elapsed), 0);
             EXPECT_EQ(elapsed, -1);
         }},
        {"An alarm's snapshot",
         [&] {
             std::string paths = "old";
             EXPECT_EQ(alarms->SaveAlarmSnapshot(2, paths), 0);
             EXPECT_EQ(paths, "");
         }},
        {"The snapshot", [&] { EXPECT_EQ(clips.OnCapAFrameBtnClicked(), 0); }},
        {"The panorama", [&] { EXPECT_EQ(panorama.TakeFrame().pixels, nullptr); }},
    };
    for (const auto& c : consumers) {
        const int before = frames.reads;
        for (int i = 0; i < 3; ++i)
            c.consume();
        EXPECT_GE(frames.reads - before, 3) << c.who;
        EXPECT_EQ(frames.locks, 0) << c.who;
        EXPECT_EQ(frames.unlocks, 0) << c.who;
        EXPECT_EQ(Files(), 0) << c.who;
        EXPECT_EQ(Misses(c.who), 1) << c.who;
    }

    clips.Stop();
    timers.Stop();
    alarms->Stop(0);
    capture.Stop();
}

// The consumers' frame read keeps the window's old name, CaptureAFrame; a miss is said on the console
// as in the log.
TEST_F(FrameConsumers, AMissIsSaidAgainAfterAFrameCame) {
    ::testing::internal::CaptureStdout();
    CFrameReader reader(frames, "The reader");
    EXPECT_FALSE(reader.CaptureAFrame());
    EXPECT_FALSE(reader.CaptureAFrame());
    EXPECT_EQ(Misses("The reader"), 1);

    frames.frame = MakeCameraFrame(std::make_shared<const capturio::CFrame>(4, 2));
    const CameraFrame frame = reader.CaptureAFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.Width(), 4);
    EXPECT_EQ(frame.Height(), 2);
    EXPECT_EQ(frame.Bytes(), 24u);
    EXPECT_EQ(frame.header.biBitCount, 24);
    EXPECT_EQ(frame.header.biSizeImage, 24u);
    EXPECT_EQ(Misses("The reader"), 1);

    frames.frame = {};
    EXPECT_FALSE(reader.CaptureAFrame());
    EXPECT_FALSE(reader.CaptureAFrame());
    EXPECT_EQ(Misses("The reader"), 2);
    EXPECT_EQ(frames.locks, 0);
    const std::string console = ::testing::internal::GetCapturedStdout();
    const std::string line = "{ CaptureAFrame(): ERROR: The reader got no frame from the camera }\n";
    std::size_t said = 0;
    for (std::size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1))
        ++said;
    EXPECT_EQ(said, 2u) << console;
}

} // namespace
