// Tracking and head control from the main window in this process: the window on the synthetic
// camera, the head service stand-in logging what the head is sent, and recorders in place of the
// features that come later (zoom manager, camera properties, panorama).
#include "camera/LumivueWnd.h"
#include "camera/MotionThresholdSettingEnableDlg.h"
#include "camera/RegisteredMessages.h"
#include "camera/WDMVideo.h"
#include "head/HeadEngine.h"
#include "head/PanoramaDlg.h"
#include "head/Tiltrax.h"
#include "head/TrackOverlay.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "tests/camera/MainWindowFixture.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace corvanta::test;

namespace {

// What head control asked of the features that come later.
class HeadFeatureRecorder : public IHeadFeatures {
public:
    std::vector<std::string> calls;
    BOOL zoomManager = TRUE;
    BOOL continuousZoom = FALSE;

    BOOL HasZoomManager() override { return zoomManager; }
    void OnHeadVersion(int device, const std::string& version, int ready) override {
        calls.push_back("version " + std::to_string(device) + " \"" + version + "\" " +
                        std::to_string(ready));
    }
    void SetZoomLimits(DWORD maximum, DWORD minimum, DWORD home, BOOL enabled) override {
        calls.push_back("zoom limits " + std::to_string(maximum) + " " + std::to_string(minimum) + " " +
                        std::to_string(home) + " " + std::to_string(enabled));
    }
    BOOL CanZoomContinuously(double) override { return continuousZoom; }
    void StopZoom(double) override { calls.push_back("stop zoom"); }
    void ZoomSteps(double steps) override { calls.push_back("zoom steps " + std::to_string(int(steps))); }
    void ResetZoom() override { calls.push_back("reset zoom"); }
    void ZoomIn() override { calls.push_back("zoom in"); }
    void ZoomOut() override { calls.push_back("zoom out"); }
    void FocusFar() override { calls.push_back("focus far"); }
    void FocusNear() override { calls.push_back("focus near"); }
    void FocusStop() override { calls.push_back("focus stop"); }
    void ArmGuardTourTimeout() override { calls.push_back("guard tour"); }
    BOOL HasCameraProps() override { return FALSE; }
    void SFCSetFrameRate(int fps) override { calls.push_back("frame rate " + std::to_string(fps)); }
    int SFCGetFrameRate() override { return 30; }
    void ShowPanoramaDialog(HWND) override {
        calls.push_back(std::string("panorama tracking ") + (window->IsTracking() ? "on" : "off") + " box " +
                        std::to_string(settings->GetDWord("Tracking\\DrawBox")));
    }
    void ShowMainMenu(QPoint) override { calls.push_back("menu"); }
    CTransparentWnd* window = nullptr;
    CSettings* settings = nullptr;
};

class HeadControl : public MainWindowFixture {
protected:
    // The window at 320 x 240 with the tracking mode stored, its head in use.
    void Open(DWORD mode) {
        PrepareCamera("cam1", port);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 320);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 240);
        StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", mode);
        Start();
        recorder.window = window;
        recorder.settings = app->Settings();
        window->SetHeadFeatures(&recorder);
        ASSERT_TRUE(WaitFor([&] { return app->HeadClient()->get_device_handle() == 0; }, 20000));
    }
    void TearDown() override {
        if (window)
            window->SetHeadFeatures(nullptr);
        MainWindowFixture::TearDown();
    }
    // The parameters of the logged requests of that command, once there are at least `count`.
    std::vector<std::string> Logged(const std::string& command, std::size_t count) {
        std::vector<std::string> params;
        WaitFor(
            [&] {
                params.clear();
                for (const auto& line : service.Log())
                    if (line.command == command)
                        params.push_back(line.param);
                return params.size() >= count;
            },
            20000);
        return params;
    }
    void Post(const char* message, WPARAM wParam = 0, LPARAM lParam = 0) {
        platform::PostMessage(window->GetSafeHwnd(), RegMsg(message), wParam, lParam);
    }

    HeadFeatureRecorder recorder;
};

} // namespace

TEST(HsvToRgb, TheClassicConversionAndItsNoWriteCases) {
    struct Case {
        std::int16_t h;
        BYTE s, v;
        BYTE r, g, b;
    };
    // 9 marks an output the conversion leaves alone.
    const Case cases[] = {
        {0, 100, 100, 255, 0, 0},   {360, 100, 100, 255, 0, 0}, {-1, 0, 50, 127, 127, 127},
        {120, 100, 100, 0, 255, 0}, {240, 100, 100, 0, 0, 255}, {205, 70, 57, 43, 102, 145},
        {90, 0, 50, 9, 9, 9},       {400, 100, 100, 9, 9, 9},
    };
    for (const Case& c : cases) {
        BYTE r = 9, g = 9, b = 9;
        CTransparentWnd::HsvToRgb(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{c.r, c.g, c.b}))
            << c.h << " " << int(c.s);
    }
}

TEST_F(HeadControl, ArrowKeysLookByGrowingStepsControlByTheSmallestMoveAndHomeGoesHome) {
    Open(0);
    // Key presses reach the window before any widget, at the widget that has the focus.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget()
                                                      : static_cast<QWidget*>(window->GetDisplayWindow());
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &event);
    };
    // Each key-down's move is made before the next key comes, as the message loop takes them.
    for (std::size_t i = 0; i < 3; ++i) {
        press(Qt::Key_Left);
        Logged("move_by", i + 1);
    }
    EXPECT_EQ(Logged("move_by", 3),
              (std::vector<std::string>{"3.357000,0.000000", "4.056375,0.000000", "4.755750,0.000000"}));
    // Another key starts the steps again; with Control the smallest move: 100 units are 714 px at
    // 320 wide, so 7 + 1 px.
    press(Qt::Key_Right, Qt::ControlModifier);
    Logged("move_by", 4);
    press(Qt::Key_Down);
    const auto moves = Logged("move_by", 5);
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[3], "-1.119000,0.000000");
    EXPECT_EQ(moves[4], "0.000000,3.860000"); // 20 + 4 px of 240 at 38.6 degrees
    const std::size_t homes = Logged("move_to", 0).size();
    press(Qt::Key_Home);
    EXPECT_EQ(Logged("move_to", homes + 1).size(), homes + 1);
}

TEST_F(HeadControl, SpeedAndHeadValuesReachTheEngineBoundedAndGoBack) {
    Open(0);
    struct Case {
        const char* message;
        float before, after;
        double speed;
    };
    const Case cases[] = {
        {"TRACK_FAST", 2.2f, 2.0f, 10.0}, {"TRACK_SLOW", 6.8f, 7.0f, 0.0}, {"TRACK_SLOW", 4.0f, 4.5f, 5.0}};
    for (const Case& c : cases) {
        HeadEngineChange([&](HeadEngineState& s) {
            for (float& gain : s.baseGain)
                gain = c.before;
        });
        Post(c.message);
        ASSERT_TRUE(WaitFor([&] { return HeadEngineSettings().baseGain[0] != c.before; }));
        for (float gain : HeadEngineSettings().baseGain)
            EXPECT_FLOAT_EQ(gain, c.after) << c.message << " " << c.before;
        EXPECT_DOUBLE_EQ(app->Settings()->GetDouble("HD\\SPEED"), c.speed) << c.message << " " << c.before;
    }

    // Stored values: a speed from the web of any size gives a gain within 2 .. 7; the limits and
    // steps go to both cameras; lights "auto" switches the head's lights on.
    app->Settings()->SetDWord("HD\\RX_MAX", 70, 0);
    app->Settings()->SetDWord("HD\\RY_NUDGE", 12, 0);
    for (double speed : {20.0, 12.0, 1.0, 10.0, -30.0}) {
        app->Settings()->SetDouble("HD\\SPEED", speed, 0);
        window->LoadHeadSettings();
        const float gain = HeadEngineSettings().baseGain[1];
        EXPECT_GE(gain, 2.0f) << speed;
        EXPECT_LE(gain, 7.0f) << speed;
    }
    HeadEngineState s = HeadEngineSettings();
    EXPECT_EQ(s.maximum[0], 70);
    EXPECT_EQ(s.maximum[2], 70);
    EXPECT_EQ(s.minimum[1], -55);
    EXPECT_EQ(s.nudge[2], 12);
    EXPECT_EQ(s.nudge[3], 12);
    EXPECT_FALSE(Logged("led on", 1).empty());
    EXPECT_EQ(recorder.calls.back(), "zoom limits 100000 10 100 1");

    HeadEngineChange([](HeadEngineState& e) {
        e.nudge[0] = 33;
        e.minimum[0] = -66;
        e.lights = 2;
    });
    {
        CTrackParameters parameters;
        parameters->Hcenter_R = 17;
    }
    window->SaveHeadSettings();
    EXPECT_EQ(Number("HD\\RX_NUDGE"), 33u);
    EXPECT_EQ(static_cast<int>(Number("HD\\RX_MIN")), -66);
    EXPECT_EQ(Number("HD\\LIGHTS"), 2u);
    EXPECT_EQ(Number("TD\\Hcenter_R"), 17u);
}

TEST_F(HeadControl, TrackingModesWireTheJobTheTrackerAndTheMotionTimer) {
    struct Case {
        DWORD mode;
        bool fixating;
        UINT motionTimer;
    };
    const Case cases[] = {{2, true, 0}, {6, false, 100}, {14, true, 100}};
    for (const Case& c : cases) {
        Open(c.mode);
        EXPECT_TRUE(window->IsTracking()) << c.mode;
        EXPECT_EQ(HeadIsFixating(), c.fixating) << c.mode;
        EXPECT_EQ(window->RunningTimerPeriod(RegMsg("MOTION_STILLNESS_TIMER")), c.motionTimer) << c.mode;
        EXPECT_EQ(window->RunningTimerPeriod(RegMsg("Job Manager Timer")), 53u) << c.mode;
        // On again changes nothing.
        recorder.calls.clear();
        EXPECT_EQ(window->EnableTracking(1), 1);
        EXPECT_TRUE(recorder.calls.empty());

        EXPECT_EQ(window->EnableTracking(0), 1);
        EXPECT_FALSE(window->IsTracking());
        EXPECT_FALSE(HeadIsFixating());
        EXPECT_EQ(window->RunningTimerPeriod(RegMsg("MOTION_STILLNESS_TIMER")), 0u);
        EXPECT_EQ(window->RunningTimerPeriod(RegMsg("Job Manager Timer")), 53u);
        EXPECT_EQ(recorder.calls, (std::vector<std::string>{"frame rate 30", "guard tour"}));
        Stop();
    }
}

TEST_F(HeadControl, MotionCaptureIsActiveOnlyWithMotionSeenModeGateAndSetting) {
    Open(6);
    app->Settings()->SetDWord("Capture\\Motion\\Capture", 1, 0);
    EXPECT_FALSE(window->IsMotionSeen()); // cleared at the start
    window->SetMotionSeen(true);
    EXPECT_TRUE(window->IsMotionCaptureActive());
    window->ScheduleGates().Set(CScheduleGates::kMotionCapture, 0);
    EXPECT_FALSE(window->IsMotionCaptureActive());
    window->ScheduleGates().Set(CScheduleGates::kMotionCapture, 1);
    app->Settings()->SetDWord("Capture\\Motion\\Capture", 0, 0);
    EXPECT_FALSE(window->IsMotionCaptureActive());
    app->Settings()->SetDWord("Capture\\Motion\\Capture", 1, 0);
    window->EnableTracking(0);
    EXPECT_FALSE(window->IsMotionSeen());
    EXPECT_FALSE(window->IsMotionCaptureActive());
}

// The detector tick runs when the tracker reports motion after a frame: an object the tracker finds
// in the picture raises the motion flag, and a camera whose tracker reports nothing leaves it clear.
TEST_F(HeadControl, AnObjectTheTrackerReportsRaisesTheMotionFlag) {
    Open(6);
    ASSERT_TRUE(WaitFor([&] { return window->IsVideoReady() != FALSE; }, 20000));
    // Motion detection settles for a second and sees nothing on the still subject.
    WaitFor([] { return false; }, 1500);
    EXPECT_FALSE(window->IsMotionSeen());
    int camera = 0;
    {
        CTrackParameters parameters;
        camera = parameters->RIGHT_MONITOR_ID;
    }
    // The subject in the middle of the picture, followed by its colour: found on every frame.
    ASSERT_NE(VisionInitTrack(VisionDeviceHandle(), 1, TrackPoint{160, 120}, camera, kTrackColourBox), 0);
    EXPECT_TRUE(WaitFor([&] { return window->IsMotionSeen(); }, 20000));
}

TEST_F(HeadControl, ClicksPauseAndResumeTheFixationAndClickToMoveContinuesFromThePosition) {
    Open(2);
    const HWND video = window->GetVideoWindow()->GetSafeHwnd();
    Post("TRACK_MOUSE_DOWN", static_cast<WPARAM>(video), MakePointParam(10, 10));
    ASSERT_TRUE(WaitFor([&] { return CTransparentWnd::IsClickPaused(); }));
    EXPECT_FALSE(HeadIsFixating());
    // Without a window and a point only the restore flag changes.
    Post("TRACK_MOUSE_DOWN", 0, 0);
    Post("TRACK_MOUSE_DOWN", static_cast<WPARAM>(video), MakePointParam(10, 10));
    ASSERT_TRUE(WaitFor([&] { return !CTransparentWnd::IsClickPaused(); }));
    // Another window than the capture window: nothing.
    Post("TRACK_MOUSE_DOWN", static_cast<WPARAM>(window->GetSafeHwnd()), MakePointParam(10, 10));
    WaitFor([] { return false; }, 200);
    EXPECT_FALSE(CTransparentWnd::IsClickPaused());

    // 40 px right of the centre: 40 px of 320 at 44.76 degrees to the right, from the position read.
    const std::size_t before = Logged("move_by", 0).size();
    Post("MOUSE____________EVENT", WM_LBUTTONDOWN, MakePointParam(200, 120));
    const auto moves = Logged("move_by", before + 1);
    ASSERT_EQ(moves.size(), before + 1);
    EXPECT_EQ(moves.back(), "-5.595000,0.000000");
    EXPECT_TRUE(HeadIsFixating());
    EXPECT_EQ(HeadRecordedPosition().rightPan, -6); // the loop goes on from there, not back to 0

    // Tracking off: the same move, and the head is left alone after it.
    window->EnableTracking(0);
    Post("MOUSE____________EVENT", WM_LBUTTONDOWN, MakePointParam(200, 120));
    const auto offMoves = Logged("move_by", before + 2);
    ASSERT_EQ(offMoves.size(), before + 2);
    EXPECT_EQ(offMoves.back(), "-5.595000,0.000000");
    EXPECT_FALSE(HeadIsFixating());
    // A click outside the picture moves nothing.
    Post("MOUSE____________EVENT", WM_LBUTTONDOWN, MakePointParam(-5, 400));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Logged("move_by", 0).size(), before + 2);
}

TEST_F(HeadControl, ADragOnTheVideoMovesTheHeadByTheMouseMovementAndKeepsTheMouseOffTheEdges) {
    Open(0);
    const HWND video = window->GetVideoWindow()->GetSafeHwnd();
    auto drag = [&](int x, int y) {
        platform::SendMessage(window->GetSafeHwnd(), RegMsg("TRACK_MOUSE_MOVE"), static_cast<WPARAM>(video),
                              MakePointParam(x, y));
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize full = screen->availableGeometry().size();
    ASSERT_GT(full.width(), 200);

    const std::size_t before = Logged("move_by", 0).size();
    drag(100, 100); // the first point of a drag is only remembered
    drag(120, 90);
    drag(3, 95); // too near the left edge: the mouse is put back in the middle
    EXPECT_EQ(QCursor::pos(), QPoint(full.width() / 2, 95));
    drag(full.width() / 2 + 10, 95);
    // Pan 44.76 degrees over 320 px, tilt 38.6 over 240 px; the head moves against the mouse's x.
    auto moves = Logged("move_by", before + 3);
    ASSERT_EQ(moves.size(), before + 3);
    EXPECT_EQ(std::vector<std::string>(moves.begin() + static_cast<std::ptrdiff_t>(before), moves.end()),
              (std::vector<std::string>{"-2.797500,-1.608333", "16.365376,0.804167", "-1.398750,0.000000"}));

    // A mouse event ends the drag: the next point starts a new one from where it is.
    Post("MOUSE____________EVENT", WM_LBUTTONUP, MakePointParam(-5, 400));
    ASSERT_TRUE(WaitFor([] { return !g_headDragging; }));
    drag(200, 200);
    drag(210, 200);
    moves = Logged("move_by", before + 4);
    ASSERT_EQ(moves.size(), before + 4);
    EXPECT_EQ(moves.back(), "-1.398750,0.000000");
}

TEST_F(HeadControl, InMotionDetectionADragOnTheGaugeKnobOpensTheHintThenSetsTheThreshold) {
    Open(6);
    ASSERT_TRUE(window->IsTracking());
    CWDMVideo* video = window->GetVideoWindow();
    ASSERT_EQ(window->GetCapvid()->GetWnd(), video);
    int gaugeX = 0, gaugeY = 0;
    GaugeOrigin(gaugeX, gaugeY);
    // The knob of threshold 20 spans x from 20 to 64 past the origin, in the ten rows above it.
    const QPoint knob(gaugeX + 25, 240 - gaugeY - 5);
    auto drag = [&](QPoint client) {
        const QPoint at = video->mapToGlobal(client);
        platform::SendMessage(window->GetSafeHwnd(), RegMsg("TRACK_MOUSE_MOVE"),
                              static_cast<WPARAM>(video->GetSafeHwnd()), MakePointParam(at.x(), at.y()));
    };
    // A drag with the mouse, as the video window reports it.
    auto press = [&](QPoint client) { QTest::mousePress(video, Qt::LeftButton, Qt::NoModifier, client); };
    auto moveTo = [&](QPoint client) { QTest::mouseMove(video, client); };
    auto release = [&](QPoint client) { QTest::mouseRelease(video, Qt::LeftButton, Qt::NoModifier, client); };
    const std::size_t moves = Logged("move_by", 0).size();
    const std::size_t asked = cell.Of(CTransparentWnd::kPanelRights).size();

    // Refused rights: no hint, and the head stays.
    drag(knob);
    EXPECT_EQ(cell.Of(CTransparentWnd::kPanelRights).size(), asked + 1);
    EXPECT_EQ(window->MotionThresholdDialog(), nullptr);

    // Granted: the hint opens over the video and the drag that opened it ends.
    GrantRights();
    press(knob);
    moveTo(knob + QPoint(12, 0));
    ASSERT_NE(window->MotionThresholdDialog(), nullptr);
    EXPECT_EQ(window->MotionThresholdDialog()->parentWidget(), window->GetDisplayWindow());
    EXPECT_TRUE(window->MotionThresholdDialog()->isVisible());
    EXPECT_NE(QWidget::mouseGrabber(), video);
    moveTo(knob + QPoint(30, 0)); // no longer reported
    release(knob + QPoint(30, 0));
    EXPECT_EQ(Number("Tracking\\DetectionThreshold"), 20u);

    // With the hint open a drag from the knob sets the threshold to x - 30 within 0 .. 99, wherever
    // the mouse goes.
    press(knob);
    moveTo(knob + QPoint(12, 0));
    EXPECT_TRUE(g_gaugeDragging);
    EXPECT_EQ(Number("Tracking\\DetectionThreshold"), static_cast<DWORD>(knob.x() + 12 - 30));
    const std::pair<int, DWORD> cases[] = {{30, 0}, {-40, 0}, {31, 1}, {128, 98}, {129, 99}, {500, 99}};
    for (const auto& [x, threshold] : cases) {
        drag(QPoint(x, 10));
        EXPECT_EQ(Number("Tracking\\DetectionThreshold"), threshold) << x;
        CTrackParameters parameters;
        EXPECT_EQ(parameters->SENSITIVITY, static_cast<std::int32_t>(threshold)) << x;
    }
    // The release ends it: a drag away from the knob moves the head again.
    release(knob);
    EXPECT_FALSE(g_gaugeDragging);
    EXPECT_EQ(Logged("move_by", 0).size(), moves);
    drag(QPoint(150, 100));
    drag(QPoint(170, 100));
    EXPECT_EQ(Logged("move_by", moves + 1).size(), moves + 1);
    EXPECT_EQ(Number("Tracking\\DetectionThreshold"), 99u);
}

TEST_F(HeadControl, FullScreenButtonsZoomAndTheOtherCommandsDoWhatTheySay) {
    Open(2);
    app->Settings()->SetDWord("Tracking\\DrawBox", 1, 0);
    Post("PANORAMABTN_CLICKED");
    ASSERT_TRUE(WaitFor([&] {
        return std::any_of(recorder.calls.begin(), recorder.calls.end(),
                           [](const std::string& call) { return call.rfind("panorama", 0) == 0; });
    }));
    EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), "panorama tracking off box 0"),
              recorder.calls.end());
    EXPECT_TRUE(window->IsTracking());
    EXPECT_EQ(Number("Tracking\\DrawBox"), 1u);

    Post("TRACK_BOX");
    ASSERT_TRUE(WaitFor([&] { return Number("Tracking\\DrawBox") == 0; }));
    {
        CTrackParameters parameters;
        EXPECT_EQ(parameters->DRAWBBOX, 0);
    }

    auto* dialog = new CMotionThresholdSettingEnableDlg();
    window->KeepMotionThresholdDialog(dialog);
    Post("CLOSE_MTSED");
    ASSERT_TRUE(WaitFor([&] { return window->MotionThresholdDialog() == nullptr; }));

    // The head's status: the version goes to the zoom manager; another device's is ignored.
    recorder.calls.clear();
    platform::PostMessage(window->GetSafeHwnd(), WM_USER + 10, HEAD_DEVICE_INITIALIZED, 7);
    platform::PostMessage(window->GetSafeHwnd(), WM_USER + 10, HEAD_DEVICE_INITIALIZED, 0);
    ASSERT_TRUE(WaitFor([&] { return !recorder.calls.empty(); }));
    // (A status notice of the head itself may add the same report.)
    for (const std::string& call : recorder.calls) {
        EXPECT_EQ(call.rfind("version 0 \"", 0), 0u) << call;
        EXPECT_NE(call, "version 0 \"\" 1");
    }

    // The head unplugged: its notice gives the zoom manager no version and ready 0.
    recorder.calls.clear();
    // (A status notice of the head still queued from before may come first and find no description.)
    ASSERT_EQ(service.Ctl("unplug 0"), "ok");
    EXPECT_TRUE(WaitFor([&] {
        return std::find(recorder.calls.begin(), recorder.calls.end(), "version 0 \"\" 0") !=
               recorder.calls.end();
    }));

    // Full screen without continuous zoom: a left click zooms one step in when the button comes up.
    ASSERT_EQ(window->ToggleFullScreen(), 1);
    recorder.calls.clear();
    Post("MOUSE____________EVENT", WM_LBUTTONDOWN, MakePointParam(5, 5));
    Post("MOUSE____________EVENT", WM_LBUTTONUP, MakePointParam(5, 5));
    ASSERT_TRUE(WaitFor([&] { return !recorder.calls.empty(); }));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"zoom steps 1"}));
    window->ToggleFullScreen();
}

TEST_F(HeadControl, ThePanoramaButtonOpensTheDialogWithTrackingOffAndItsEndResumesTracking) {
    Open(2);
    window->SetHeadFeatures(nullptr); // the window's own panorama dialog
    ASSERT_TRUE(window->IsTracking());
    // The dialog runs its own loop inside the button's handler: look at it from a timer there.
    std::string title;
    bool trackingDuringDialog = true;
    bool endedByKey = false;
    int ticksOpen = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CPanoramaDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (title.empty()) {
            title = dialog->windowTitle().toStdString();
            trackingDuringDialog = window->IsTracking();
        }
        if (++ticksOpen > 1500) { // 30 s: end it anyway, so that a failure does not hang the test
            dialog->done(0);
            return;
        }
        dialog->activateWindow();
        if (QApplication::activeWindow() != dialog)
            return;
        QTest::keyClick(dialog, Qt::Key_Q, Qt::ControlModifier);
        endedByKey = !dialog->isVisible();
    });
    watch.start(20);
    Post("PANORAMABTN_CLICKED");
    ASSERT_TRUE(WaitFor([&] { return !title.empty() && !QApplication::activeModalWidget(); }, 60000));
    EXPECT_TRUE(endedByKey);
    EXPECT_EQ(title, "Lumivue - cam1 - Panorama");
    EXPECT_FALSE(trackingDuringDialog);
    EXPECT_TRUE(WaitFor([&] { return window->IsTracking(); }));
}
