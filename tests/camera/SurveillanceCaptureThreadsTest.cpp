// The surveillance capture without a window: its stillness thread asks the capture itself for
// frames, a relations read the panel holds up on the parent watch is handed to the motion capture
// thread, and the stop joins that thread even inside a read, so the capture may go at once after it.
#include "camera/FrameSource.h"
#include "camera/ScheduleGates.h"
#include "camera/SurveillanceCapture.h"
#include "camera/TrackingState.h"
#include "camera/WindowSettings.h"
#include "common/Clock.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

using corvanta::test::WaitFor;

namespace {

class NoTracking final : public ITrackingState {
public:
    BOOL IsTracking() const override { return FALSE; }
    DWORD GetTrackingMode() const override { return 0; }
};

// Video as the test says; every read is counted with its thread and finds no frame.
class CountedFrames final : public IFrameSource {
public:
    BOOL LockFrameAccess() override { return TRUE; }
    void UnlockFrameAccess() override {}
    CameraFrame CurrentFrame(bool) override {
        grabThread = std::this_thread::get_id();
        ++grabs;
        return {};
    }
    bool IsGrabbing() const override { return false; }
    CCapvid* GetCapvid() const override { return nullptr; }
    void RestoreFrameCallback() override {}
    BOOL IsVideoReady() const override { return video.load() ? TRUE : FALSE; }
    int DisplayWidth() const override { return 0; }
    int DisplayHeight() const override { return 0; }

    std::atomic<bool> video{false};
    std::atomic<int> grabs{0};
    std::atomic<std::thread::id> grabThread{};
};

// The panel link as the capture sees it: reads counted with their thread; the blocking read can be
// held inside until the test lets it go.
struct PanelLink {
    CSurveillanceCapture::Window Window() {
        CSurveillanceCapture::Window window;
        window.readRelations = [this](bool) {
            std::unique_lock lock(mutex);
            readThread = std::this_thread::get_id();
            ++reads;
            inside = true;
            changed.notify_all();
            changed.wait(lock, [this] { return !hold; });
            inside = false;
        };
        window.tryReadRelations = [this](bool) {
            std::lock_guard lock(mutex);
            tryThread = std::this_thread::get_id();
            return panelFree;
        };
        window.anyMasterCapturing = [] { return false; };
        window.publishOwnStatus = [](bool) {};
        return window;
    }
    // Waits at most 10 s for the condition (under the lock).
    template <class Condition> bool Eventually(Condition condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), condition);
    }
    void Release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool panelFree = false;
    bool hold = false;
    bool inside = false;
    int reads = 0;
    std::thread::id readThread, tryThread;
};

class SurveillanceCaptureThreads : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&clock);
        capture = std::make_unique<CSurveillanceCapture>(settings, gates, tracking, frames, shuttingDown,
                                                         link.Window());
    }
    void TearDown() override {
        if (capture)
            capture->Stop();
        capture.reset();
        InstallClock(nullptr);
    }

    CSimulatedClock clock{COleDateTime(2006, 3, 4, 5, 6, 7)};
    CWindowSettings settings{nullptr};
    CScheduleGates gates;
    NoTracking tracking;
    CountedFrames frames;
    std::atomic<bool> shuttingDown{false};
    PanelLink link;
    std::unique_ptr<CSurveillanceCapture> capture;
};

TEST_F(SurveillanceCaptureThreads, TheStillnessThreadAsksTheCaptureForItsFrames) {
    frames.video = true;
    capture->Start();
    capture->RunSurveillanceThread(1);
    // The interval is the shortest one (no setting); the clock moves a tick's worth each look.
    ASSERT_TRUE(WaitFor([&] {
        clock.Advance(kMinStillnessIntervalMs);
        return frames.grabs.load() > 0;
    }));
    EXPECT_NE(frames.grabThread.load(), std::this_thread::get_id());
}

TEST_F(SurveillanceCaptureThreads, AReadThePanelHoldsUpOnTheParentWatchGoesToTheMotionCaptureThread) {
    capture->Start();
    // Without video, while the parent watch ticks, the thread sleeps and reads nothing itself.
    capture->SetParentWatchTicking(true);
    capture->StartMotionCaptureThread();
    capture->ReadRelationsOnParentWatch();
    ASSERT_TRUE(link.Eventually([&] { return link.reads > 0; }));
    std::lock_guard lock(link.mutex);
    EXPECT_EQ(link.tryThread, std::this_thread::get_id());
    EXPECT_NE(link.readThread, std::this_thread::get_id());
}

TEST_F(SurveillanceCaptureThreads, StopJoinsTheMotionCaptureThreadInsideARead) {
    capture->Start();
    capture->SetParentWatchTicking(true);
    link.hold = true;
    capture->StartMotionCaptureThread();
    capture->ReadRelationsOnParentWatch();
    ASSERT_TRUE(link.Eventually([&] { return link.inside; }));
    std::promise<void> stopped;
    std::future<void> stopReturned = stopped.get_future();
    std::thread stopper([&] {
        capture->Stop();
        stopped.set_value();
    });
    // The stop waits for the read in progress: it has not returned while the read is held (a lower
    // bound: on a slow machine the stop may simply not have begun yet).
    EXPECT_EQ(stopReturned.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    link.Release();
    stopper.join();
    {
        std::lock_guard lock(link.mutex);
        EXPECT_FALSE(link.inside);
    }
    // Nothing of the capture is touched after its stop: the sanitizers see any use of it once gone.
    capture.reset();
}

} // namespace
