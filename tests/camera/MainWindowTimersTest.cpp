// The timer table of the main window in this process: what each timer's tick does, with a recorder
// in place of the features that come later, so that every call the tick makes is seen.
#include "camera/RegisteredMessages.h"
#include "head/JobManager.h"
#include "recording/FTPThread.h"
#include "tests/camera/MainWindowFixture.h"

#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include <QEventLoop>
#include <QTimer>

using namespace corvanta::test;

namespace {

// Records every call of the features in order, as text.
class FeatureRecorder : public IMainWindowFeatures {
public:
    BOOL IsTracking() const override { return tracking; }
    int EnableTracking(int on) override { return Note("EnableTracking(" + std::to_string(on) + ")", 1); }
    void SFCSetFullAuto(int on) override { Note("SFCSetFullAuto(" + std::to_string(on) + ")"); }
    void ResumeGuardTour() override { Note("ResumeGuardTour"); }
    void CheckMotionAlarms() override { Note("CheckMotionAlarms"); }
    void CheckStatus() override { Note("CheckStatus"); }
    BOOL IsMotionCaptureActive() override { return FALSE; }
    void CloseRecordingDialog() override { Note("CloseRecordingDialog"); }
    LRESULT OnCaptureFinished(WPARAM w, LPARAM l) override {
        return Note("OnCaptureFinished(" + std::to_string(w) + "," + std::to_string(l) + ")");
    }
    int HTTPImageRequest(const std::string& user, const std::string& address, std::string& reply,
                         int fullSize, int) override {
        Note("HTTPImageRequest(" + user + "," + address + "," + std::to_string(fullSize) + ")");
        reply = imageReply;
        return imageResult;
    }
    BOOL StartFtpUpload(CFTPThread& job) override {
        Note("StartFtpUpload(" + std::to_string(job.GetIndex()) + "," + job.GetLocalImage() + "," +
             std::to_string(job.m_uploadImage) + ")");
        return holdUploads ? job.Start(&FeatureRecorder::HeldUpload, 0) : TRUE;
    }
    void ExpireSessions() override { Note("ExpireSessions"); }

    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    // An upload that runs until Release.
    static void HeldUpload(CFTPThread*) {
        std::unique_lock guard(s_lock);
        s_changed.wait(guard, [] { return s_released; });
    }
    static void Release() {
        std::lock_guard guard(s_lock);
        s_released = true;
        s_changed.notify_all();
    }

    BOOL tracking = FALSE;
    std::string imageReply = "Filename=img7&XPos=10&YPos=0&";
    int imageResult = 0;
    bool holdUploads = false;
    std::vector<std::string> calls;

private:
    int Note(const std::string& call, int result = 0) {
        calls.push_back(call);
        return result;
    }
    static inline std::mutex s_lock;
    static inline std::condition_variable s_changed;
    static inline bool s_released = false;
};

// A job manager that counts its ticks.
class CountingJobManager : public JobManager {
public:
    CountingJobManager() : JobManager(GenericIdentifier<JobManager>()) {}
    void Tick() override { ++ticks; }
    int ticks = 0;
};

using Calls = std::vector<std::string>;

class MainWindowTimersTest : public MainWindowFixture {
protected:
    void StartRecorded() {
        PrepareCamera("cam1", port);
        Start();
        window->SetFeatures(&features);
    }
    // One tick of the timer, and the calls it made (the real timers tick too whenever the test runs
    // the event loop, so what came before is dropped).
    Calls Tick(const std::string& name) {
        features.Take();
        platform::SendMessage(window->GetSafeHwnd(), WM_TIMER, RegMsg(name), 0);
        return features.Take();
    }
    std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

    FeatureRecorder features;
};

} // namespace

TEST(MainWindowTimerIds, AreDistinctRegisteredNumbers) {
    RegisterMessages();
    std::set<UINT> ids;
    for (const char* name : MainWindowTimerNames()) {
        const UINT id = RegMsg(name);
        EXPECT_GE(id, 0xC000u) << name;
        EXPECT_LE(id, 0xFFFFu) << name;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), MainWindowTimerNames().size());
}

TEST_F(MainWindowTimersTest, EachTimerDoesItsRowsWorkThenTheCommonSteps) {
    StartRecorded();
    const std::string temp = Text("HttpSvr\\Home") + "/temp/";
    std::filesystem::create_directories(temp);
    CountingJobManager jobs;
    JobManager* previous = jobs.MakeCurrent();

    struct Case {
        const char* timer;
        std::function<void()> before;
        Calls calls;
        bool keptEnds; // a one-shot: its kept id is 0 after the tick, and it no longer runs
        std::function<void()> after = nullptr;
    } cases[] = {
        {"FULLAUTO_TIMER", [&] { features.tracking = TRUE; }, {"SFCSetFullAuto(0)", "ExpireSessions"}, true},
        {"FULLAUTO_TIMER", [&] { features.tracking = FALSE; }, {"ExpireSessions"}, true},
        {"FULLAUTO_TIMER2", nullptr, {"SFCSetFullAuto(0)", "EnableTracking(1)", "ExpireSessions"}, true},
        {"TRACKINGTIMEOUT_TIMER", nullptr, {"ResumeGuardTour", "ExpireSessions"}, false},
        {"MOTION_STILLNESS_TIMER", nullptr, {"CheckMotionAlarms", "ExpireSessions"}, false},
        {"CHECK_STATUS_TIMER", nullptr, {"CheckStatus", "ExpireSessions"}, false},
        {"Job Manager Timer",
         [&] { jobs.ticks = 0; },
         {"ExpireSessions"},
         false,
         [&] { EXPECT_EQ(jobs.ticks, 1); }},
        {"REMOVE_TEMPFILE_TIMER",
         [&] {
             std::ofstream(temp + "old.jpg") << "x";
             std::ofstream(temp + "keep.txt") << "x";
         },
         {"ExpireSessions"},
         false,
         [&] {
             EXPECT_FALSE(std::filesystem::exists(temp + "old.jpg"));
             EXPECT_TRUE(std::filesystem::exists(temp + "keep.txt"));
         }},
        {"TALK_CLEAR_TIMER", nullptr, {"ExpireSessions"}, false},
        {"ONLINEUSERS_TIMER", nullptr, {"ExpireSessions"}, false},
        {"UPDATE_TIMER", nullptr, {"ExpireSessions"}, false}, // no timer of the table: step 3 only
    };
    for (const auto& c : cases) {
        if (c.before)
            c.before();
        if (c.keptEnds) {
            ASSERT_NE(window->StartKeptTimer(c.timer, 100000), 0u) << c.timer;
        }
        EXPECT_EQ(Tick(c.timer), c.calls) << c.timer;
        if (c.after)
            c.after();
        if (c.keptEnds) {
            EXPECT_EQ(window->KeptTimerId(c.timer), 0u) << c.timer;
            EXPECT_EQ(window->RunningTimerPeriod(RegMsg(c.timer)), 0u) << c.timer;
        }
    }
    EXPECT_EQ(window->GetTalkState(), 0);
    EXPECT_EQ(window->GetTalkButtonAction(), 0);
    previous->MakeCurrent();
    // The timers the start-up runs keep their ids.
    for (const char* timer :
         {"Job Manager Timer", "GRIDVUE_EXIT_TIMER", "CHECK_STATUS_TIMER", "MOTION_TIMEEVENT_TIMER"}) {
        EXPECT_EQ(window->KeptTimerId(timer), RegMsg(timer)) << timer;
        EXPECT_NE(window->RunningTimerPeriod(RegMsg(timer)), 0u) << timer;
    }
}

TEST_F(MainWindowTimersTest, TheClipEndsOnceAtItsTimeAndNotBefore) {
    StartRecorded();
    const std::size_t zoomRecords = cell.Of(CTransparentWnd::kPanelZoomUsable).size();
    window->StartCaptureTimeLimit(Now() + 3 * 3600);
    EXPECT_EQ(window->RunningTimerPeriod(RegMsg("CAPTURE TIME LIMIT")), 100u);
    EXPECT_EQ(Tick("CAPTURE TIME LIMIT"), Calls{"ExpireSessions"});
    EXPECT_NE(window->KeptTimerId("CAPTURE TIME LIMIT"), 0u);

    // At its time: the recording window closes, the preview comes back without the file (which
    // tells the cell about the zoom again), the clip is reported finished, the timer stops.
    window->StartCaptureTimeLimit(Now() - 3 * 3600);
    EXPECT_EQ(Tick("CAPTURE TIME LIMIT"),
              (Calls{"CloseRecordingDialog", "OnCaptureFinished(0,0)", "ExpireSessions"}));
    EXPECT_EQ(window->KeptTimerId("CAPTURE TIME LIMIT"), 0u);
    EXPECT_EQ(window->RunningTimerPeriod(RegMsg("CAPTURE TIME LIMIT")), 0u);
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelZoomUsable).size(), zoomRecords + 1);
    EXPECT_TRUE(window->IsVideoReady());
    // A tick that was already queued does nothing more.
    EXPECT_EQ(Tick("CAPTURE TIME LIMIT"), Calls{"ExpireSessions"});
}

TEST_F(MainWindowTimersTest, TheMotionDetectionGateStopsTrackingOnceAndRestartsItOnce) {
    PrepareCamera("cam1", port);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 2);
    Start();
    window->SetFeatures(&features);
    const HWND main = window->GetSafeHwnd();
    struct Step {
        int gate; // -1 leaves it
        Calls calls;
    } steps[] = {
        // Tracking without motion mode starts "stopped": the first open tick restarts it.
        {-1, {"EnableTracking(0)", "EnableTracking(1)", "ExpireSessions"}},
        {-1, {"ExpireSessions"}},
        {0, {"EnableTracking(0)", "ExpireSessions"}},
        {-1, {"ExpireSessions"}},
        {1, {"EnableTracking(0)", "EnableTracking(1)", "ExpireSessions"}},
        {-1, {"ExpireSessions"}},
    };
    for (const auto& step : steps) {
        if (step.gate >= 0)
            platform::SendMessage(main, WM_USER + 5, static_cast<WPARAM>(step.gate), 0);
        EXPECT_EQ(Tick("MOTION_TIMEEVENT_TIMER"), step.calls) << step.gate;
    }
    // Without tracking configured the gate opens nothing.
    app->Settings()->SetDWord("Tracking\\TrackingMode", 0, 0);
    EXPECT_EQ(Tick("MOTION_TIMEEVENT_TIMER"), (Calls{"EnableTracking(0)", "ExpireSessions"}));
    EXPECT_EQ(Tick("MOTION_TIMEEVENT_TIMER"), Calls{"ExpireSessions"});
}

TEST_F(MainWindowTimersTest, FtpJobsUploadTheLiveImageAndPagesSkipWhileBusyAndDropTheImageWithoutVideo) {
    StartRecorded();
    const std::string image = Text("HttpSvr\\Home") + "/temp/img7.jpg";
    auto job = [&](int i, int imageFlag, int pages, int fullSize = 0) -> CFTPThread& {
        CFTPThread& j = window->GetFtpJob(i);
        j.m_timerId = RegMsg("FTP_THREAD" + std::to_string(i) + "_TIMER");
        j.m_uploadImage = imageFlag;
        j.m_uploadPages = pages;
        j.m_fullSize = fullSize;
        return j;
    };

    // The live image as the console user, named by the reply, then the upload.
    job(0, 1, 0, 1);
    EXPECT_EQ(Tick("FTP_THREAD0_TIMER"), (Calls{"HTTPImageRequest(console,127.0.0.1,1)",
                                                "StartFtpUpload(0," + image + ",1)", "ExpireSessions"}));

    // A failed image request leaves the job idle for the tick.
    features.imageResult = 1;
    EXPECT_EQ(Tick("FTP_THREAD0_TIMER"), (Calls{"HTTPImageRequest(console,127.0.0.1,1)", "ExpireSessions"}));
    features.imageResult = 0;

    // A job whose upload runs skips its ticks; another job's timer leaves it alone.
    features.holdUploads = true;
    CFTPThread& busy = job(1, 0, 1);
    EXPECT_EQ(Tick("FTP_THREAD1_TIMER"), (Calls{"StartFtpUpload(1,,0)", "ExpireSessions"}));
    EXPECT_TRUE(busy.IsBusy());
    EXPECT_EQ(Tick("FTP_THREAD1_TIMER"), Calls{"ExpireSessions"});
    FeatureRecorder::Release();
    EXPECT_TRUE(WaitFor([&] { return !busy.IsBusy(); }));
    features.holdUploads = false;

    // Neither image nor pages: nothing starts.
    job(2, 0, 0);
    EXPECT_EQ(Tick("FTP_THREAD2_TIMER"), Calls{"ExpireSessions"});

    // Without video the image flag goes for good and only the pages are uploaded, also once the
    // video is back.
    job(3, 1, 1);
    ASSERT_EQ(SendCameraFinish(*window, 0, 1), 0);
    EXPECT_EQ(Tick("FTP_THREAD3_TIMER"), (Calls{"StartFtpUpload(3,,0)", "ExpireSessions"}));
    ASSERT_EQ(SendCameraFinish(*window, 1, 0), 0);
    ASSERT_TRUE(window->IsVideoReady());
    EXPECT_EQ(Tick("FTP_THREAD3_TIMER"), (Calls{"StartFtpUpload(3,,0)", "ExpireSessions"}));
    EXPECT_EQ(window->GetFtpJob(3).m_uploadImage, 0);
}

// The job manager's timer keeps running, but its tick sleeps while it has nothing to do (no head
// fixation, no open session) and wakes when a session opens. The tick is paced when the event loop
// is about to sleep, so the loop here sleeps (at most 10 s in all).
TEST_F(MainWindowTimersTest, TheJobManagerTickSleepsUntilASessionOpens) {
    StartRecorded();
    auto sleepsUntil = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 200 && !condition(); ++i) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return condition();
    };
    const UINT job = RegMsg("Job Manager Timer");
    EXPECT_TRUE(sleepsUntil([&] { return !window->IsJobManagerTickArmed(); }));
    EXPECT_EQ(window->RunningTimerPeriod(job), 53u);
    EXPECT_EQ(window->KeptTimerId("Job Manager Timer"), job);

    ASSERT_GE(window->GetOnlineUsers().Add("visitor", "10.0.0.7", FALSE, "user"), 0);
    EXPECT_TRUE(sleepsUntil([&] { return window->IsJobManagerTickArmed(); }));
    EXPECT_EQ(window->RunningTimerPeriod(job), 53u);
}
