// The zoom manager: the moves' codes, the reset, the provider choice and its stored answer, the
// head's version reports (model and head zoom), the view geometry written into the head engine,
// and the providers as the manager drives them (digital, webcam, camcorder, head zooms with a
// head that writes down what it is sent).

#include "head/PTZCrossbar.h"

#include "common/Helpers.h"
#include "head/DigitalZoom.h"
#include "head/HeadEngine.h"
#include "head/Zoom35xOptical.h"
#include "head/ZoomDigital.h"
#include "head/ZoomFirewire.h"
#include "head/ZoomKocom.h"
#include "head/ZoomLogitech3000.h"
#include "platform/MessageRecorder.h"
#include "platform/MessageWindow.h"
#include "platform/Registry.h"
#include "tests/head/NullHead.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr HWND kWindow = 4711;
constexpr UINT kZoomMessage = 0x408;
constexpr UINT kChoiceMessage = 0x409;

// A camcorder whose zoom motor answers at once; it notes when it was told to move and stop.
class CFakeCamcorder : public ICamcorder {
public:
    struct Run {
        int direction = 0;
        std::chrono::steady_clock::time_point at;
    };
    explicit CFakeCamcorder(std::shared_ptr<std::vector<Run>> runs, std::shared_ptr<std::mutex> lock)
        : m_runs(std::move(runs)), m_lock(std::move(lock)) {}
    BOOL camcorder_zoom(int direction) override {
        std::lock_guard guard(*m_lock);
        m_status = direction;
        m_runs->push_back({direction, std::chrono::steady_clock::now()});
        return TRUE;
    }
    int camcorder_get_zoom_status() override { return m_status; }

private:
    std::shared_ptr<std::vector<Run>> m_runs;
    std::shared_ptr<std::mutex> m_lock;
    std::atomic<int> m_status{0};
};

class CFakeCapture : public IZoomCapture {
public:
    void RegisterDigitalZoomHook(bool on) override { hooked = on; }
    BOOL QC3000_SetZoom(int level) override {
        webcamLevel = level;
        return webcamRefuses ? FALSE : TRUE;
    }
    int GetVideoDeviceCount() override { return 2; }
    BOOL is_camcorder_zoom_supported(int index) override { return camcorders && index >= 0 && index < 2; }
    std::string GetVideoDeviceName(int index) override { return "Camcorder " + std::to_string(index); }
    std::string GetVideoDevicePath(int index) override { return "/dev/video" + std::to_string(index); }
    std::unique_ptr<ICamcorder> OpenCamcorder(int) override {
        return std::make_unique<CFakeCamcorder>(runs, runsLock);
    }
    std::vector<CFakeCamcorder::Run> Runs() {
        std::lock_guard guard(*runsLock);
        return *runs;
    }

    bool hooked = false;
    int webcamLevel = 0;
    bool webcamRefuses = false;
    bool camcorders = false;
    std::shared_ptr<std::vector<CFakeCamcorder::Run>> runs =
        std::make_shared<std::vector<CFakeCamcorder::Run>>();
    std::shared_ptr<std::mutex> runsLock = std::make_shared<std::mutex>();
    void GetVideoDriverSize(int& width, int& height) override {
        width = m_driver[0];
        height = m_driver[1];
    }
    void GetVideoDisplaySize(int& width, int& height) override {
        width = m_display[0];
        height = m_display[1];
    }
    int m_driver[2] = {640, 480};
    int m_display[2] = {640, 480};
};

class PTZCrossbar : public ::testing::Test {
protected:
    void SetUp() override {
        HeadEngineInit("Tiltrax");
        m_crossbar.SetNotifyWindow(kWindow, kZoomMessage, kChoiceMessage);
    }

    platform::CMessageRecorder m_posts{{kWindow}};
    CPTZCrossbar m_crossbar;
};

TEST_F(PTZCrossbar, MovesFindNoSourceAndStayPut) {
    const struct {
        float steps;
        int code;
    } cases[] = {{1, 2}, {-1, 2}, {9990, 2}, {9991, 16}, {-9.1f, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(m_crossbar.ZoomSteps(c.steps), c.code) << c.steps;
    EXPECT_EQ(m_crossbar.ZoomTo(250), 2);
    EXPECT_EQ(m_crossbar.ZoomIn(), 2);
    EXPECT_EQ(m_crossbar.ZoomOut(), 2);
    EXPECT_EQ(m_crossbar.StopZoom(1), 2);
    EXPECT_TRUE(m_crossbar.CanZoomContinuously(0.01f));
    EXPECT_EQ(m_crossbar.GetZoom(), 100.0f);
    EXPECT_TRUE(m_posts.Posts().empty());

    EXPECT_EQ(m_crossbar.ResetZoom(), 0);
    m_crossbar.EnableZoom(false);
    m_crossbar.EnableZoom(false); // already off: no second reset
    EXPECT_EQ(m_posts.Posts(), (std::vector<platform::PostRecord>{{kWindow, kZoomMessage, 100, 0},
                                                                  {kWindow, kZoomMessage, 100, 0}}));
}

TEST_F(PTZCrossbar, HeadVersionSelectsTheModel) {
    EXPECT_EQ(m_crossbar.GetHeadModel(), -1);
    const struct {
        const char* version;
        bool attached;
        float pan;
        float tilt;
    } cases[] = {{"1.17", true, 1.56f, -2.16f}, {"", false, 1.21f, -2.02f},    {"1.4", true, 1.56f, -2.16f},
                 {"2.0", true, 1.21f, -2.02f},  {"1.51", true, 1.21f, -2.02f}, {"1.1.7", true, 1.56f, -2.16f},
                 {"1.a8", true, 1.21f, -2.02f}};
    for (const auto& c : cases) {
        m_crossbar.OnHeadVersion(3, c.version, c.attached);
        EXPECT_EQ(m_crossbar.GetHeadModel(), c.attached ? 1 : 0);
        EXPECT_EQ(m_crossbar.GetHeadVersion(), c.version);
        const HeadEngineState state = HeadEngineSettings();
        EXPECT_EQ(state.scale[0], c.pan) << c.version;
        EXPECT_EQ(state.scale[1], c.tilt) << c.version;
    }
    HeadEngineInit("Tiltrax");
}

TEST_F(PTZCrossbar, ViewGeometry) {
    EXPECT_FALSE(m_crossbar.UpdateViewGeometry());
    CFakeCapture capture;
    m_crossbar.SetCapture(&capture);
    m_crossbar.SetMirrorY(true);
    EXPECT_TRUE(m_crossbar.UpdateViewGeometry());
    HeadEngineState state = HeadEngineSettings();
    EXPECT_NEAR(state.degreesPerImage[0], 44.76f, 0.001f);
    EXPECT_NEAR(state.degreesPerImage[2], 44.76f, 0.001f);
    EXPECT_NEAR(state.degreesPerImage[1], -38.6f, 0.001f);
    // Half the displayed width sees more than half the angle (23.27 degrees).
    capture.m_display[0] = 320;
    capture.m_driver[1] = 0; // nothing to divide by: the vertical value stays
    m_crossbar.UpdateViewGeometry();
    state = HeadEngineSettings();
    EXPECT_NEAR(state.degreesPerImage[0], 23.27f, 0.01f);
    EXPECT_NEAR(state.degreesPerImage[1], -38.6f, 0.001f);
    m_crossbar.SetCapture(nullptr);
    HeadEngineInit("Tiltrax");
}

} // namespace

namespace {

// A head that writes down the commands it is sent; the send numbered failAt (from 1) is refused.
class CZoomHeadDouble : public CNullHead {
public:
    std::vector<std::string> log;
    int failAt = 0;
    int sends = 0;
    std::string description = "result=ok&x=0&y=0&z=110&handle=3&version=1.a&zoom_step_size=3&zoom_speed=5";

    int send_command(const std::string& text) override {
        if (++sends == failAt)
            return 0;
        log.push_back(text);
        return 1;
    }
    bool get_current_description(std::string& text) override {
        text = description;
        return !description.empty();
    }
    int get_device_handle() override { return 3; }
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(PTZCrossbar, HeadVersionPicksTheHeadZoom) {
    CZoomHeadDouble head;
    m_crossbar.SetHeadClient(&head);
    const struct {
        const char* version;
        const char* zoomClass; // null: no head zoom
    } cases[] = {
        {"1.2", nullptr},
        {"1.a", "CZoom35xOptical"},
        {"1.8", "CZoomKocom"},
        {"1.7", "CZoomLANC"},
        {"1.9", "CZoomBalitech"},
        {"", nullptr},
        // The whole version is searched for each mark in turn, the first found wins.
        {"1.17", nullptr},
        {"1.27", nullptr},
        {"1.28", nullptr},
        {"1.1.7", "CZoomLANC"},
        {"1.a8", "CZoom35xOptical"},
        {"1.9/1.8", "CZoomKocom"},
    };
    for (const auto& c : cases) {
        m_crossbar.OnHeadVersion(3, c.version, c.version[0] != 0);
        ASSERT_EQ(m_crossbar.GetZoomCount(), c.zoomClass ? 1 : 0) << c.version;
        if (c.zoomClass) {
            EXPECT_EQ(m_crossbar.GetZoomAt(0)->GetClassName(), c.zoomClass);
            EXPECT_TRUE(m_crossbar.GetZoomAt(0)->IsHeadZoom());
            EXPECT_EQ(m_crossbar.GetZoomAt(0)->GetStepSize(), 3); // the description's zoom_step_size
        }
    }
    // Without a description: step size 2, and a LANC zoom's speed 4.
    head.description.clear();
    m_crossbar.OnHeadVersion(3, "1.7", true);
    EXPECT_EQ(m_crossbar.GetZoomAt(0)->GetStepSize(), 2);
    EXPECT_EQ(m_crossbar.GetZoomAt(0)->GetSpeed(), 4);
    EXPECT_EQ(m_crossbar.GetZoomAt(0)->GetIdentifier(), Md5HexDigest("CZoomLANC"));
    HeadEngineInit("Tiltrax");
}

TEST_F(PTZCrossbar, HeadZoomStepsGatherFractionsAndKeepWhatWasNotSent) {
    const struct {
        bool kocom;
        std::vector<float> moves;
        Strings sent;
        float left;
    } cases[] = {
        {false, {0.4f, 0.4f}, {}, 0.8f},
        {false, {0.4f, 0.4f, 0.4f}, {"zoom=in", "zoom=stop_after_1_step"}, 0.2f},
        {true, {0.4f, 0.4f, 0.4f}, {"zoom=in"}, 0.2f},
        {false, {-2.5f}, {"zoom=out", "zoom=stop_after_1_step", "zoom=stop_after_1_step"}, -0.5f},
        {true, {-2.5f}, {"zoom=out", "zoom=out"}, -0.5f},
    };
    for (const auto& c : cases) {
        CZoomHeadDouble head;
        std::unique_ptr<CZoomHead> zoom;
        if (c.kocom)
            zoom = std::make_unique<CZoomKocom>(&head);
        else
            zoom = std::make_unique<CZoom35xOptical>(&head);
        for (float move : c.moves)
            EXPECT_EQ(zoom->ZoomSteps(move), 0);
        EXPECT_EQ(head.log, c.sent);
        EXPECT_NEAR(zoom->GetAccumulatedSteps(), c.left, 1e-5);
    }
    // The second step of three is refused: code 4; the step sent leaves the amount, the two
    // unsent stay and go with the next move.
    CZoomHeadDouble head;
    head.failAt = 3;
    CZoom35xOptical zoom(&head);
    EXPECT_EQ(zoom.ZoomSteps(3), 4);
    EXPECT_EQ(head.log, (Strings{"zoom=in", "zoom=stop_after_1_step"}));
    head.log.clear();
    EXPECT_EQ(zoom.ZoomSteps(0), 0);
    EXPECT_EQ(head.log, (Strings{"zoom=in", "zoom=stop_after_1_step", "zoom=stop_after_1_step"}));
    // Home sends whether or not the head takes it; Kocom goes home by an absolute zoom.
    head.log.clear();
    CZoomKocom kocom(&head);
    EXPECT_EQ(kocom.Home(), 0);
    EXPECT_EQ(kocom.ZoomTo(250.7f), 0);
    EXPECT_FALSE(kocom.CanZoomContinuously());
    EXPECT_EQ(head.log, (Strings{"optical_zoom=100", "optical_zoom=250"}));
}

// The digital zoom alone, then beside the 35x head zoom: the choice, its stored answer and the
// move across 100 %.
class PTZCrossbarWindow : public ::testing::Test {
protected:
    void SetUp() override {
        HeadEngineInit("Tiltrax");
        ASSERT_TRUE(m_window.Attach(nullptr, [this](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == 1035)
                m_sent.push_back(static_cast<int>(wParam));
            return 0;
        }));
        m_posts = std::make_unique<platform::CMessageRecorder>(std::vector<HWND>{m_window.Id()});
        m_crossbar.SetNotifyWindow(m_window.Id(), kZoomMessage, kChoiceMessage);
        m_crossbar.SetCapture(&m_capture);
        m_crossbar.SetHeadClient(&m_head);
        auto* digital = new CZoomDigital();
        digital->SetNotify(m_window.Id(), 1035);
        ASSERT_TRUE(m_crossbar.AddZoom(digital));
        m_sent.clear();
    }
    void TearDown() override {
        DigitalZoomAllowed = 1;
        DigitalZoomFactor = 1.0f;
        HeadEngineInit("Tiltrax");
    }
    platform::PostRecord Zoom(WPARAM value) { return {m_window.Id(), kZoomMessage, value, 0}; }

    platform::CMessageWindow m_window;
    std::unique_ptr<platform::CMessageRecorder> m_posts;
    std::vector<int> m_sent;
    CFakeCapture m_capture;
    CZoomHeadDouble m_head;
    CPTZCrossbar m_crossbar;
};

TEST_F(PTZCrossbarWindow, DigitalZoomAloneAndWhileNotAllowed) {
    EXPECT_EQ(m_crossbar.ZoomSteps(1), 0);
    EXPECT_EQ(m_crossbar.GetZoom(), 110.0f);
    EXPECT_EQ(m_sent, (std::vector<int>{11000}));
    EXPECT_EQ(m_posts->Take(), (std::vector<platform::PostRecord>{Zoom(110)}));
    EXPECT_TRUE(m_capture.hooked);
    EXPECT_NEAR(DigitalZoomFactor.load(), 1.1f, 1e-6);

    m_crossbar.ResetZoom();
    m_sent.clear();
    m_posts->Take();
    DigitalZoomAllowed = 0;
    EXPECT_EQ(m_crossbar.ZoomSteps(1), 8);
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(m_posts->Take(), (std::vector<platform::PostRecord>{Zoom(100)}));
    EXPECT_EQ(m_crossbar.GetZoom(), 100.0f);
}

TEST_F(PTZCrossbarWindow, SeveralProvidersAskForAChoiceThenUseTheStoredOne) {
    {
        CPTZCrossbar empty;
        empty.UpdateZoomSourceKey();
        EXPECT_EQ(empty.GetZoomSourceKey(), "853ae90f0351324bd73ea615e6487517");
        EXPECT_EQ(empty.LoadZoomSource(), ""); // no key stored yet
    }
    m_crossbar.OnHeadVersion(3, "1.a", true);
    m_posts->Take();
    EXPECT_EQ(m_crossbar.ZoomSteps(1), 1);
    EXPECT_EQ(m_posts->Take(), (std::vector<platform::PostRecord>{{m_window.Id(), kChoiceMessage, 0, 0}}));
    EXPECT_EQ(m_crossbar.GetZoom(), 100.0f);
    int code = -1;
    EXPECT_EQ(m_crossbar.ChooseZoom(110, code, false), nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(m_posts->Take().empty());

    const std::string optical = Md5HexDigest("CZoom35xOptical1.a");
    ASSERT_TRUE(m_crossbar.SaveZoomSource(optical));
    EXPECT_EQ(m_crossbar.LoadZoomSource(), optical);
    platform::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\PTZCrossbar"), ERROR_SUCCESS);
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(key.QueryValue(m_crossbar.GetZoomSourceKey(), type, data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, optical + std::string(1, '\0'));
    // As the shell sees it.
    EXPECT_EQ(m_crossbar.GetZoomSourceKey(), "4b1be72df638e30d0a16442c2fb01b7a");
    EXPECT_EQ(corvanta::test::RunProgram({corvanta::test::HelperPath("corvanta-reg"), "query",
                                          "HKLM\\Software\\PTZCrossbar", "4b1be72df638e30d0a16442c2fb01b7a"})
                  .out,
              "667b123fbb522c61688b8cdfdef01835\n");

    // Below 100 only the digital zoom serves; then across 100 everything goes home first.
    EXPECT_EQ(m_crossbar.ZoomTo(90), 0);
    m_sent.clear();
    m_head.log.clear();
    m_posts->Take();
    EXPECT_EQ(m_crossbar.ZoomSteps(2), 0);
    EXPECT_EQ(m_sent, (std::vector<int>{10000}));
    EXPECT_EQ(m_head.log, (Strings{"zoom=home", "zoom=home", "zoom=in", "zoom=stop_after_1_step"}));
    EXPECT_EQ(m_posts->Take(), (std::vector<platform::PostRecord>{Zoom(100), Zoom(110)}));
    EXPECT_FALSE(m_capture.hooked); // the head zoom moved: no digital hook
    EXPECT_NEAR(m_crossbar.GetDigitalZoomPercent(), 110.0f, 1e-4);
}

TEST_F(PTZCrossbarWindow, WebcamLevelsAndCamcorderRuns) {
    CPTZCrossbar crossbar;
    crossbar.SetCapture(&m_capture);
    crossbar.AddZoom(new CZoomLogitech3000());
    EXPECT_EQ(m_capture.webcamLevel, 50); // added: home
    EXPECT_EQ(crossbar.ZoomTo(250), 0);
    EXPECT_EQ(m_capture.webcamLevel, 87);
    m_capture.webcamRefuses = true;
    EXPECT_EQ(crossbar.ZoomTo(300), 4);
    EXPECT_EQ(crossbar.GetZoom(), 250.0f);
    crossbar.ResetZoom();

    // A camcorder: one step runs the motor in for 200 ms; a second step while it runs lengthens
    // the run to 400 ms. Its choice is found through the capture object's camcorder devices.
    m_capture.camcorders = true;
    crossbar.AddZoom(new CZoomDigital());
    ASSERT_TRUE(crossbar.SaveZoomSource(Md5HexDigest("CZoomFirewire/dev/video1")));
    auto finished = [&](std::size_t n) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_capture.Runs().size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_capture.Runs();
    };
    int code = -1;
    CZoom* camcorder = crossbar.ChooseZoom(110, code, true);
    ASSERT_NE(camcorder, nullptr);
    EXPECT_EQ(camcorder->GetDisplayName(), "Firewire Zoom: Camcorder 1");
    // Added: home (stop, then fully out), which the camcorder double confirms at once.
    const std::size_t before = finished(2).size();
    EXPECT_EQ(crossbar.ZoomSteps(1), 0);
    auto runs = finished(before + 2);
    ASSERT_GE(runs.size(), before + 2);
    EXPECT_EQ(runs[before].direction, 1);
    EXPECT_EQ(runs[before + 1].direction, 0);
    EXPECT_GE(runs[before + 1].at - runs[before].at, std::chrono::milliseconds(200));

    auto* firewire = static_cast<CZoomFirewire*>(camcorder);
    EXPECT_EQ(camcorder->ZoomSteps(1), 0);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !firewire->IsZooming() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(camcorder->ZoomSteps(1), 0);
    runs = finished(before + 4);
    ASSERT_GE(runs.size(), before + 4);
    EXPECT_EQ(runs[before + 2].direction, 1);
    EXPECT_GE(runs[before + 3].at - runs[before + 2].at, std::chrono::milliseconds(400));

    // The zoom source page holds the lock while a second camcorder replaces the first.
    std::lock_guard guard(crossbar.GetLock());
    EXPECT_TRUE(crossbar.AddZoom(new CZoomFirewire(0, m_capture)));
    EXPECT_EQ(crossbar.FindZoomByClass("CZoomFirewire")->GetDisplayName(), "Firewire Zoom: Camcorder 0");
}

// Camcorder steps under half a step add up until they make a run, as the head zooms' do: 0.3 twice
// runs the motor for 120 ms, and ten tenths from the pad run it too. A step right after a home (a
// size change, a move across 100 %) runs in once the motor went out: the home queued before it
// does not turn it.
TEST_F(PTZCrossbarWindow, CamcorderStepsAddUpAndEachRunGoesTheWayItsStepAsked) {
    m_capture.camcorders = true;
    auto runs = [&](std::size_t n) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_capture.Runs().size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_capture.Runs();
    };
    CPTZCrossbar crossbar;
    crossbar.SetCapture(&m_capture);
    auto* camcorder = new CZoomFirewire(1, m_capture);
    ASSERT_TRUE(crossbar.AddZoom(camcorder)); // home: stop, then fully out
    EXPECT_EQ(camcorder->ZoomSteps(1), 0);
    auto seen = runs(4);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[1].direction, -1);
    EXPECT_EQ(seen[2].direction, 1);
    EXPECT_EQ(seen[3].direction, 0);
    EXPECT_GE(seen[3].at - seen[2].at, std::chrono::milliseconds(200));

    EXPECT_EQ(camcorder->ZoomSteps(0.3f), 0);
    EXPECT_EQ(camcorder->ZoomSteps(0.3f), 0);
    seen = runs(6);
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[4].direction, 1);
    EXPECT_EQ(seen[5].direction, 0);
    EXPECT_GE(seen[5].at - seen[4].at, std::chrono::milliseconds(120));

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(crossbar.ZoomSteps(0.1f), 0);
    EXPECT_NEAR(crossbar.GetZoom(), 110.0f, 1e-3);
    seen = runs(7);
    ASSERT_GE(seen.size(), 7u);
    EXPECT_EQ(seen[6].direction, 1);
}
