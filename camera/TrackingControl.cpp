/*
 * Drives tracking and head control from the camera window's messages: tracking on and off, mouse
 * clicks and drags on the video, look and zoom keys, tracking speed and box, and the head's
 * settings moved between the window settings and the engine. Settings come in through m_settings.
 * Track parameters are written through short-lived CTrackParameters accessors, the engine's state
 * through HeadEngineChange, and engine commands through EngineCommand for the right camera's
 * tracked slot. m_tracking, m_clickPaused, m_savedPoint and the g_headDragging and g_gaugeDragging
 * flags carry state between the mouse handlers. EnsureHeadJob must run before the head job can
 * start, and Stop must run before destruction.
 */
#include "camera/TrackingControl.h"

#include "camera/CommandLine.h"
#include "camera/FrameSource.h"
#include "camera/HeadFeatures.h"
#include "camera/KeptTimers.h"
#include "camera/MainWindowFeatures.h"
#include "camera/MotionThresholdSettingEnableDlg.h"
#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "camera/ScheduleGates.h"
#include "camera/WDMVideo.h"
#include "camera/WindowSettings.h"
#include "common/Buffer.h"
#include "common/Precondition.h"
#include "common/Settings.h"
#include "head/HeadEngine.h"
#include "head/HeadJob.h"
#include "head/JobManager.h"
#include "head/Tiltrax.h"
#include "head/TrackOverlay.h"
#include "head/TrackParameters.h"
#include "head/TrackingLoop.h"
#include "head/VisionDevice.h"
#include "outside/capturio/Capvid.h"
#include "platform/Messages.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The tracker's slot for the followed subject.
constexpr int kTrackedObject = 1;
// Start modes passed last to VisionInitTrack: kMotionStart when tracking-mode bit 4 is set,
// kColourStart otherwise, and kPickStart when a click-to-move seeds the tracker at the clicked
// point.
constexpr int kMotionStart = -3;
constexpr int kColourStart = 0;
constexpr int kPickStart = -1;
// The one-shot colour and exposure adjustment of a right click runs the camera's automatic mode
// this long (the user interface waits).
constexpr unsigned long kAutoAdjustMs = 200;
// Cursor resource shown while a click-to-move runs; OnVideoMouseEvent puts the previous cursor
// back afterwards.
constexpr UINT kClickCursor = 774;

// Virtual-key codes of the keys the window takes.
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_NUMPAD2 = 0x62;
constexpr WPARAM VK_NUMPAD4 = 0x64;
constexpr WPARAM VK_NUMPAD6 = 0x66;
constexpr WPARAM VK_NUMPAD7 = 0x67;
constexpr WPARAM VK_NUMPAD8 = 0x68;
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_NUMPAD1 = 0x61;
constexpr WPARAM VK_ADD = 0x6B;
constexpr WPARAM VK_SUBTRACT = 0x6D;
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_OEM_PLUS = 0xBB; // "=" and "+"
constexpr WPARAM VK_OEM_MINUS = 0xBD;

// Indexes into m_lookKeySteps, one per look direction.
enum LookKey { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };

// Bounds of the clamped base gain in ChangeTrackingGains; a smaller gain maps to a higher speed,
// so 2 gives speed 10 and 7 gives speed 0.
constexpr float kFastestGain = 2.0f;
constexpr float kSlowestGain = 7.0f;

// Each call opens its own CTrackParameters accessor, which ends when the function returns.
int RightCamera() {
    CTrackParameters parameters;
    return parameters->RIGHT_MONITOR_ID;
}

// Every engine command sent here targets the right camera and the tracked-object slot, through
// whichever job manager is current at the call.
void EngineCommand(int code) {
    HeadJobCommand command;
    command.code = code;
    command.camera = kHeadRightCamera;
    command.object = kTrackedObject;
    HeadExecuteCommand(command, JobManager::Current());
}

// Reads the keyboard's state at the time of the call rather than the modifiers carried by a
// message.
bool ShiftHeld() {
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

// Reinterprets the stored 32 bits, so a setting stored as 0xFFFFFFFF reads back as -1 and negative
// head values survive the DWORD settings.
int Signed(DWORD value) {
    return static_cast<int>(value);
}

} // namespace

// m_headFeatures starts at the window's own features; m_ownHeadFeatures is kept so
// SetHeadFeatures(nullptr) can return to them.
CTrackingControl::CTrackingControl(const CWindowSettings& settings, const CScheduleGates& gates,
                                   CKeptTimers& timers, IFrameSource& frames, IHeadFeatures& headFeatures,
                                   CTiltrax* head, Window window)
    : m_settings(settings), m_gates(gates), m_timers(timers), m_frames(frames), m_head(head),
      m_ownHeadFeatures(headFeatures), m_window(std::move(window)), m_headFeatures(&headFeatures) {}

// Only checks that Stop ran before destruction.
CTrackingControl::~CTrackingControl() {
    CORVANTA_PRECONDITION(m_stopped, "the head job left its manager before tracking went");
}

void CTrackingControl::Stop() {
    // Set first, so the destructor's check passes; a second call resets already empty pointers and
    // changes nothing.
    m_stopped = true;
    // The head job leaves the manager before the manager goes.
    m_headJob.reset();
    m_ownJobManager.reset();
}

// The bits read in this file: 2 ties tracking to the motion-detection schedule, 4 selects motion
// tracking, and 8 lets motion tracking fixate the head.
DWORD CTrackingControl::GetTrackingMode() const {
    return m_settings.GetDWord("Tracking\\TrackingMode");
}

void CTrackingControl::EnsureHeadJob() {
    // A manager is made only when none is current; the one made here becomes current and is owned
    // until Stop.
    if (!JobManager::Current()) {
        m_ownJobManager = std::make_unique<JobManager>(GenericIdentifier<JobManager>());
        m_ownJobManager->MakeCurrent();
    }
    // Made once and kept, with FixationStep as its step; later calls reuse it.
    if (!m_headJob)
        m_headJob = std::make_unique<HeadJob>(HeadJobIdentifier(), FixationStep);
}

void CTrackingControl::StartHeadJob() {
    if (JobManager::Current() && m_headJob)
        m_headJob->Start();
}

int CTrackingControl::EnableTracking(int on) {
    const BOOL wanted = on ? TRUE : FALSE;
    // Returns 1 on this early path as well, so the caller cannot tell that nothing changed.
    if (!m_frames.IsVideoReady() || wanted == m_tracking)
        return 1;
    const VisionHandle vision = VisionDeviceHandle();
    const int camera = RightCamera();
    // The overlay text is cleared on both the on and off paths, which also removes the
    // click-to-resume hint.
    VisionClearOverlayText(vision, kTrackedObject, camera);
    const QSize frame = m_window.frameSize();

    if (wanted) {
        const DWORD mode = GetTrackingMode();
        EnsureHeadJob();
        m_timers.StartKeptTimer("Job Manager Timer", 53);
        // If no manager is current or no head job exists, m_tracking stays FALSE and none of the
        // start steps below run, though the timer above has already started.
        if (JobManager::Current() && m_headJob) {
            m_tracking = TRUE;
            {
                // The braces end the accessor before the engine and tracker calls below.
                CTrackParameters parameters;
                parameters->SENSITIVITY =
                    static_cast<std::int32_t>(m_settings.GetDWord("Tracking\\DetectionThreshold"));
            }
            // Motion mode: the motion-seen flag is cleared with publishing and a stillness timer
            // starts; the off path stops that timer.
            if (mode & 4) {
                m_window.clearMotionSeen(true);
                m_timers.StartKeptTimer("MOTION_STILLNESS_TIMER", 100);
            }
            // Motion mode without fixate only detects: the head stays still.
            EngineCommand((mode & 4) && !(mode & 8) ? STOP_FIXATE : FIXATE);
            // Seeds the tracker at the frame's centre: a 640x480 frame gives (320, 240).
            VisionInitTrack(VisionDeviceHandle(), kTrackedObject,
                            TrackPoint{frame.width() / 2, frame.height() / 2}, camera,
                            (mode & 4) ? kMotionStart : kColourStart);
            m_headJob->Start();
            m_window.showTrackingIcon(true);
            // The off path unregisters the capture callback, so turning on puts the frame callback
            // back. The frame rate is 30 while tracking and goes back to VideoDriver\FrameRate
            // when tracking stops.
            m_frames.RestoreFrameCallback();
            HeadFeatures().SFCSetFrameRate(30);
        }
    } else if (JobManager::Current() && m_headJob) {
        EngineCommand(STOP_FIXATE);
        VisionStopTrack(VisionDeviceHandle(), kTrackedObject, camera);
        m_tracking = FALSE;
        m_timers.StopKeptTimer("MOTION_STILLNESS_TIMER");
        m_window.clearMotionSeen(false);
        m_window.showTrackingIcon(false);
        if (CCapvid* capvid = m_frames.GetCapvid())
            capvid->RegisterCallBack(nullptr);
        HeadFeatures().SFCSetFrameRate(static_cast<int>(m_settings.GetDWord("VideoDriver\\FrameRate")));
    }

    // Runs after either path, including an on request that could not start.
    HeadFeatures().ArmGuardTourTimeout();
    if (m_frames.IsVideoReady()) {
        // Full-automatic mode is one of the camera's own properties: without them it cannot be set.
        if (m_tracking) {
            if (HeadFeatures().HasCameraProps()) {
                Features().SFCSetFullAuto(1);
                m_timers.StartKeptTimer("FULLAUTO_TIMER", 500);
            }
        } else if (m_settings.GetDWord("VideoDriver\\AutoAdjustColor") != 0) {
            Features().SFCSetFullAuto(1);
        }
    }
    return 1;
}

// Handles a press on the video. Every call pauses the guard tour; with a viewpoint tour,
// BreakCycle stops the tracking timeout, otherwise the timeout is armed again. A message with both
// parameters zero is the restore click. A real click on the capture window toggles the fixation's
// pause while colour tracking runs; motion tracking ignores it.
LRESULT CTrackingControl::OnTrackMouseDown(WPARAM wParam, LPARAM lParam) {
    m_window.pauseTour(true);
    const bool viewpointTour = m_settings.GetDWord("Surveillance\\GuardTour\\Enable") != 0 &&
                               m_settings.GetString("Surveillance\\GuardTour\\MotionType") == "viewpoint";
    if (viewpointTour) {
        if (m_settings.GetDWord("Surveillance\\GuardTour\\BreakCycle") != 0)
            m_timers.StopKeptTimer("TRACKINGTIMEOUT_TIMER");
        else
            HeadFeatures().ArmGuardTourTimeout();
    }

    // The first zero-parameter message only sets m_restoreFlag; the second restores the window and
    // clears it.
    if (wParam == 0 && lParam == 0) {
        if (!m_restoreFlag) {
            m_restoreFlag = true;
            return 0;
        }
        m_window.restoreWindow();
        m_restoreFlag = false;
        return 0;
    }

    if (!m_frames.IsVideoReady())
        return 0;
    // While paused, the saved point stays where the pausing click was.
    if (!m_clickPaused)
        m_savedPoint = PointFromParam(lParam);
    CWDMVideo* video = m_window.videoWindow();
    CCapvid* capvid = m_frames.GetCapvid();
    // Only a click from the video window that is also the capture's window counts; wParam carries
    // the sending window's handle.
    const bool onCapture =
        video && capvid && capvid->GetWnd() == video && static_cast<HWND>(wParam) == video->GetSafeHwnd();
    const bool motionTracking = m_tracking && (GetTrackingMode() & 4) != 0;
    if (!onCapture || motionTracking)
        return 0;
    const int camera = RightCamera();
    // Tracking and not paused: the hint is cleared, fixation stops and the pause is set. Already
    // paused: the pause is cleared and, if tracking, the resume hint is drawn. Neither: nothing
    // changes.
    if (!m_clickPaused && m_tracking) {
        VisionClearOverlayText(VisionDeviceHandle(), kTrackedObject, camera);
        EngineCommand(STOP_FIXATE);
        m_clickPaused = true;
    } else if (m_clickPaused) {
        m_clickPaused = false;
        if (m_tracking)
            VisionDrawOverlayText(VisionDeviceHandle(), kTrackedObject, camera, 5, 5,
                                  "CLICK ON SUBJECT TO RESUME", 0, 6, 6, 15);
    }
    return 0;
}

// Handles mouse moves. While motion tracking, moves from the preview over the threshold gauge's
// knob drag the detection threshold, or open the threshold hint dialog when none is kept. Any
// other move drags the head by the mouse's travel since the last move.
LRESULT CTrackingControl::OnTrackMouseMove(WPARAM wParam, LPARAM lParam) {
    const QPoint point = PointFromParam(lParam);
    DebugTrace("point: %d, %d\n", point.x(), point.y());

    QWidget* capture = m_frames.IsVideoReady() ? m_frames.GetCapvid()->GetWnd() : nullptr;
    CWDMVideo* video = m_window.videoWindow();
    const bool fromPreview = video && static_cast<HWND>(wParam) == video->GetSafeHwnd();
    if (capture && m_tracking && (GetTrackingMode() & 4) != 0 && fromPreview) {
        int gaugeX = 0, gaugeY = 0;
        GaugeOrigin(gaugeX, gaugeY);
        int threshold = 0;
        {
            CTrackParameters parameters;
            threshold = TrackInternal::Sensitivity(*parameters);
        }
        // Frame rows run bottom-up: the gauge sits its origin's height above the picture's bottom.
        const int bottom = static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionY")) - gaugeY;
        const QPoint client = capture->mapFromGlobal(point);
        // The knob is 44 pixels wide from the threshold's offset and 10 rows high above the
        // bottom: with ResolutionY 480, gaugeY 20, gaugeX 10 and threshold 50, it spans x 60 to
        // 103 and y 450 to 459.
        const bool onKnob = client.x() >= gaugeX + threshold && client.x() < gaugeX + threshold + 44 &&
                            client.y() >= bottom - 10 && client.y() < bottom;
        // Once a drag has started, g_gaugeDragging keeps it going even when the pointer leaves the
        // knob.
        if (onKnob || g_gaugeDragging) {
            if (m_motionThresholdDlg) {
                g_gaugeDragging = true;
                video->setCursor(Qt::ArrowCursor);
                // The knob's x less 30, held in 0..99: x 80 gives 50, x 10 gives 0 and x 200 gives
                // 99. The setting and the live sensitivity get the same value.
                const int value = std::clamp(client.x() - 30, 0, 99);
                m_settings.SetDWord("Tracking\\DetectionThreshold", static_cast<DWORD>(value));
                // The drawn gauge follows the knob at once.
                CTrackParameters parameters;
                parameters->SENSITIVITY = value;
                return 0;
            }
            // requestRights can let further move messages through; the flag makes those return at
            // once instead of opening a second dialog.
            if (!m_openingThresholdDialog) {
                m_openingThresholdDialog = true;
                // The drag and any mouse grab end first, so the dialog can take the mouse.
                video->EndDrag();
                if (QWidget* grabber = QWidget::mouseGrabber())
                    grabber->releaseMouse();
                if (m_window.requestRights() && !m_motionThresholdDlg) {
                    if (QWidget* display = m_window.displayWindow()) {
                        // Parented to the display window; KeepMotionThresholdDialog deletes any
                        // different dialog kept before.
                        auto* dialog = new CMotionThresholdSettingEnableDlg(display);
                        dialog->SetOwner(m_window.windowId());
                        KeepMotionThresholdDialog(dialog);
                        dialog->show();
                    }
                }
                m_openingThresholdDialog = false;
            }
            return 0;
        }
    }

    // The first move of a head drag only records the point. OnVideoMouseEvent clears
    // g_headDragging, so the next drag starts afresh.
    if (!g_headDragging) {
        g_headDragging = true;
        m_savedPoint = point;
        return 0;
    }
    HeadBufferingOn();
    // The second argument gets the vertical travel and the third the reversed horizontal travel:
    // moving from (100, 100) to (110, 95) gives -5 and -10.
    HeadMoveBy(0, point.y() - m_savedPoint.y(), m_savedPoint.x() - point.x(), 0, 0);
    HeadBufferingOff();
    m_savedPoint = point;
    DebugTrace("m_savedPoint: %d, %d\n", m_savedPoint.x(), m_savedPoint.y());

    // Keep the mouse away from the screen's edges, so that the drag can go on in every direction.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QSize full = screen->availableGeometry().size();
    QPoint kept = m_savedPoint;
    // A point within 6 pixels of an edge jumps to the middle: on a 1920-wide area, x below 6 or
    // from 1915 up becomes 960. The cursor is moved there, so the next move's travel is measured
    // from it.
    if (kept.x() < 6 || kept.x() >= full.width() - 5)
        kept.setX(full.width() / 2);
    if (kept.y() < 6 || kept.y() >= full.height() - 5)
        kept.setY(full.height() / 2);
    if (kept != m_savedPoint) {
        m_savedPoint = kept;
        QCursor::setPos(kept);
    }
    return 0;
}

// Handles button messages on the video, whose kind arrives in wParam. In full screen, presses
// start continuous zoom or, with Shift, focus; releases stop it or step the zoom by one. Outside
// full screen, a left or right press is a click-to-move: the head turns so the clicked point comes
// to the frame's centre, and tracking is reseeded there.
LRESULT CTrackingControl::OnVideoMouseEvent(WPARAM wParam, LPARAM lParam) {
    // Any button message ends a head drag, so the next OnTrackMouseMove starts a new one.
    g_headDragging = false;
    CWDMVideo* video = m_window.videoWindow();
    if (!video || !m_frames.IsVideoReady())
        return 0;
    // In full screen the points are the full-screen window's, which covers the screen.
    const bool fullScreen = m_window.isFullScreen();
    const QPoint point = PointFromParam(lParam);
    // Outside full screen the point is in the video window's coordinates, and it is mapped to the
    // screen to compare with the capture's area.
    const QPoint screen = fullScreen ? point : video->mapToGlobal(point);
    CCapvid* capvid = m_frames.GetCapvid();
    QWidget* capture = capvid->GetWnd();
    if (!capture)
        return 0;
    const bool shift = ShiftHeld();

    // Releases are handled before the area check, so they stop zooming even when the pointer has
    // left the capture window.
    if (fullScreen && (wParam == WM_LBUTTONUP || wParam == WM_RBUTTONUP)) {
        if (HeadFeatures().CanZoomContinuously(0.0)) {
            HeadFeatures().StopZoom(0.01);
            if (shift)
                HeadFeatures().FocusStop();
        } else {
            HeadFeatures().ZoomSteps(wParam == WM_LBUTTONUP ? 1.0 : -1.0);
        }
    }
    const QRect area(capture->mapToGlobal(QPoint(0, 0)), capture->size());
    if (!area.contains(screen))
        return 0;
    // A middle press inside the capture area toggles full screen.
    if (wParam == WM_MBUTTONDOWN) {
        m_window.toggleFullScreen();
        return 0;
    }
    if (wParam != WM_LBUTTONDOWN && wParam != WM_RBUTTONDOWN)
        return 0;
    const bool left = wParam == WM_LBUTTONDOWN;
    if (fullScreen) {
        if (HeadFeatures().CanZoomContinuously(0.0)) {
            if (left)
                shift ? HeadFeatures().FocusFar() : HeadFeatures().ZoomIn();
            else
                shift ? HeadFeatures().FocusNear() : HeadFeatures().ZoomOut();
        }
        return 0;
    }

    // Click-to-move.
    const int camera = RightCamera();
    VisionClearOverlayText(VisionDeviceHandle(), kTrackedObject, camera);
    m_clickPaused = false;
    video->EnableInput(false);
    const QCursor previousCursor = video->cursor();
    video->setCursor(LoadCursorResource(kClickCursor));

    // A right click runs automatic mode for kAutoAdjustMs and then restores the frame rate read
    // before. This happens only when tracking or when AutoAdjustColor is off, and only when the
    // camera has properties.
    if (!left && (m_tracking || m_settings.GetDWord("VideoDriver\\AutoAdjustColor") == 0) &&
        HeadFeatures().HasCameraProps()) {
        const int frameRate = HeadFeatures().SFCGetFrameRate();
        Features().SFCSetFullAuto(1);
        QThread::msleep(kAutoAdjustMs);
        Features().SFCSetFullAuto(0);
        HeadFeatures().SFCSetFrameRate(frameRate);
    }

    const QPoint client = capture->mapFromGlobal(screen);
    const QSize frame = m_window.frameSize();
    // Reads the head's position into the engine's record, so the moves below continue from there.
    EngineCommand(STOP_FIXATE);
    // The callback is unregistered while the tracker is stopped and reseeded at the clicked point
    // with kPickStart, then restored.
    if (m_tracking) {
        capvid->RegisterCallBack(nullptr);
        VisionStopTrack(VisionDeviceHandle(), kTrackedObject, camera);
        VisionInitTrack(VisionDeviceHandle(), kTrackedObject, TrackPoint{client.x(), client.y()}, camera,
                        kPickStart);
        m_frames.RestoreFrameCallback();
    }
    const bool viewpointTour = m_settings.GetDWord("Surveillance\\GuardTour\\Enable") != 0 &&
                               m_settings.GetString("Surveillance\\GuardTour\\MotionType") == "viewpoint";
    if (viewpointTour) {
        m_window.pauseTour(false);
        if (m_settings.GetDWord("Surveillance\\GuardTour\\BreakCycle") != 0)
            m_timers.StopKeptTimer("TRACKINGTIMEOUT_TIMER");
        else
            HeadFeatures().ArmGuardTourTimeout();
    }
    // The offset from the click to the centre, in the same argument order as the mouse drag: on a
    // 640x480 frame, a click at (400, 100) gives dx -80 and dy -140.
    const int dx = frame.width() / 2 - client.x();
    const int dy = client.y() - frame.height() / 2;
    HeadMoveBy(0, dy, dx, 0, 0);
    // After the move, the tracker is seeded again at the centre in the current mode and fixation
    // resumes.
    if (m_tracking) {
        capvid->RegisterCallBack(nullptr);
        VisionInitTrack(VisionDeviceHandle(), kTrackedObject,
                        TrackPoint{frame.width() / 2, frame.height() / 2}, camera,
                        (GetTrackingMode() & 4) ? kMotionStart : kColourStart);
        m_frames.RestoreFrameCallback();
        EngineCommand(FIXATE);
    }
    // No return lies between disabling input and here, so input and the cursor are restored on
    // every path that changed them.
    video->EnableInput(true);
    video->setCursor(previousCursor);
    return 0;
}

// Handles the head service's status: lParam is a device handle and wParam its status. A
// non-negative handle that matches lParam reports ready when initialized. Handle -1 passes through
// as not ready, and any other mismatch is ignored.
LRESULT CTrackingControl::OnHeadStatus(WPARAM wParam, LPARAM lParam) {
    CTiltrax* const head = m_head;
    if (!head || !HeadFeatures().HasZoomManager())
        return 0;
    const int device = head->get_device_handle();
    int ready = 0;
    if (device >= 0 && device == static_cast<int>(lParam))
        ready = static_cast<int>(wParam) == HEAD_DEVICE_INITIALIZED ? 1 : 0;
    else if (device != -1)
        return 0;
    std::string version;
    // Only a ready device has its description parsed; version stays empty otherwise, and
    // OnHeadVersion is told in both cases.
    if (ready) {
        std::string description;
        head->get_description(device, description);
        CBuffer text;
        text.Append(description);
        std::string extendedName;
        text.GetValue("version", version);
        text.GetValue("extended_name", extendedName);
        std::printf("Device %d, Status: %d, Version: %s, Extended Name: %s\n", device, ready, version.c_str(),
                    extendedName.c_str());
        std::fflush(stdout);
    }
    HeadFeatures().OnHeadVersion(device, version, ready);
    return 0;
}

// Resets tracking and the engine to their defaults, then overrides them from the settings: the
// right camera's colour box, home, nudge, limits, lights, speed and zoom limits. Finally it pushes
// the track parameters to the vision device. SaveHeadSettings writes the same keys back.
void CTrackingControl::LoadHeadSettings() {
    TrackDefaultsByName("all");
    HeadEngineInit("all");
    const QSize frame = m_window.frameSize();
    // The tracking frame size is set only from an open camera with a positive size; otherwise the
    // defaults stand.
    if (m_window.cameraOpen() && frame.width() > 0 && frame.height() > 0)
        SetTrackingFrameSize(frame.width(), frame.height());
    {
        CTrackParameters parameters;
        parameters->Hcenter_R = Signed(m_settings.GetDWord("TD\\Hcenter_R"));
        parameters->Hradius_R = Signed(m_settings.GetDWord("TD\\Hradius_R"));
        parameters->Scenter_R = Signed(m_settings.GetDWord("TD\\Scenter_R"));
        parameters->Sradius_R = Signed(m_settings.GetDWord("TD\\Sradius_R"));
        parameters->Vcenter_R = Signed(m_settings.GetDWord("TD\\Vcenter_R"));
        parameters->Vradius_R = Signed(m_settings.GetDWord("TD\\Vradius_R"));
    }
    const int homeX = Signed(m_settings.GetDWord("HD\\RX_HOME")),
              homeY = Signed(m_settings.GetDWord("HD\\RY_HOME"));
    const int nudgeX = Signed(m_settings.GetDWord("HD\\RX_NUDGE")),
              nudgeY = Signed(m_settings.GetDWord("HD\\RY_NUDGE"));
    const int maxX = Signed(m_settings.GetDWord("HD\\RX_MAX")),
              maxY = Signed(m_settings.GetDWord("HD\\RY_MAX"));
    const int minX = Signed(m_settings.GetDWord("HD\\RX_MIN")),
              minY = Signed(m_settings.GetDWord("HD\\RY_MIN"));
    const DWORD lights = m_settings.GetDWord("HD\\LIGHTS");
    HeadEngineChange([&](HeadEngineState& s) {
        // Each value goes to both cameras of the engine's model.
        s.configuredHome[0] = s.configuredHome[2] = homeX;
        s.configuredHome[1] = s.configuredHome[3] = homeY;
        // Nudge pairs differ from the others: [0] and [1] take X, [2] and [3] take Y. LookOffset
        // reads [1] for pan and [3] for tilt.
        s.nudge[0] = s.nudge[1] = nudgeX;
        s.nudge[2] = s.nudge[3] = nudgeY;
        s.maximum[0] = s.maximum[2] = maxX;
        s.maximum[1] = s.maximum[3] = maxY;
        s.minimum[0] = s.minimum[2] = minX;
        s.minimum[1] = s.minimum[3] = minY;
        s.lights = static_cast<std::int32_t>(lights);
    });
    // The speed reaches the gains only through the engine's bounded setter: any stored number gives a
    // divisor of at least 2.
    COption* speed = m_settings.Opt("HD\\SPEED");
    HeadSetSpeed(speed ? speed->GetDouble() : 6.0);

    if (m_head)
        m_head->send_command(lights != 0 ? "led on" : "led off");
    HeadFeatures().SetZoomLimits(m_settings.GetDWord("Zoom\\Max"), m_settings.GetDWord("Zoom\\Min"),
                                 m_settings.GetDWord("Zoom\\Home"),
                                 m_settings.GetDWord("Zoom\\Enabled") != 0 ? TRUE : FALSE);
    // Runs after every track-parameter edit above, so the device receives them together.
    VisionDeviceParameters(VisionDeviceHandle());
}

// Writes back what LoadHeadSettings reads, taking one copy of each pair of mirrored engine values:
// indexes 0 and 1 for home and limits, 0 and 2 for nudge.
void CTrackingControl::SaveHeadSettings() {
    int box[6] = {};
    {
        CTrackParameters parameters;
        box[0] = parameters->Hcenter_R;
        box[1] = parameters->Hradius_R;
        box[2] = parameters->Scenter_R;
        box[3] = parameters->Sradius_R;
        box[4] = parameters->Vcenter_R;
        box[5] = parameters->Vradius_R;
    }
    const HeadEngineState s = HeadEngineSettings();
    const std::pair<const char*, int> values[] = {
        {"TD\\Hcenter_R", box[0]},
        {"TD\\Hradius_R", box[1]},
        {"TD\\Scenter_R", box[2]},
        {"TD\\Sradius_R", box[3]},
        {"TD\\Vcenter_R", box[4]},
        {"TD\\Vradius_R", box[5]},
        {"HD\\RX_HOME", s.configuredHome[0]},
        {"HD\\RY_HOME", s.configuredHome[1]},
        {"HD\\RX_NUDGE", s.nudge[0]},
        {"HD\\RY_NUDGE", s.nudge[2]},
        {"HD\\RX_MAX", s.maximum[0]},
        {"HD\\RY_MAX", s.maximum[1]},
        {"HD\\RX_MIN", s.minimum[0]},
        {"HD\\RY_MIN", s.minimum[1]},
        {"HD\\LIGHTS", s.lights},
    };
    // Casting to DWORD stores negatives as their bit pattern, which Signed turns back on load.
    for (const auto& [path, value] : values)
        m_settings.SetDWord(path, static_cast<DWORD>(value));
}

// Converts hue in degrees, with saturation and value in percent, to 0..255 channels. Example: hue
// 120, saturation 100 and value 100 give h 2, sector 2, f 0, v 255, p 0 and t 0, so red 0, green
// 255, blue 0.
void CTrackingControl::HsvToRgb(std::int16_t hue, BYTE saturation, BYTE value, BYTE* red, BYTE* green,
                                BYTE* blue) {
    // Zero saturation writes grey only when hue is -1, with value 50 giving 127; any other hue
    // leaves the outputs untouched.
    if (saturation == 0) {
        if (hue == -1)
            *red = *green = *blue = static_cast<BYTE>(value * 255 / 100);
        return;
    }
    // 360 is folded onto 0. A hue below 0 or above 360 gives a sector outside 0..5, and the
    // default case leaves the outputs untouched.
    const double h = (hue == 360 ? 0 : hue) / 60.0;
    const int sector = static_cast<int>(std::floor(h));
    const double f = h - sector;
    const double v = value / 100.0 * 255.0;
    const double sat = saturation / 100.0;
    const double p = v * (1.0 - sat);
    const double q = v * (1.0 - sat * f);
    const double t = v * (1.0 - sat * (1.0 - f));
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        return;
    }
    *red = static_cast<BYTE>(r);
    *green = static_cast<BYTE>(g);
    *blue = static_cast<BYTE>(b);
}

// Mode 0, a plain key, gives the engine's nudge plus the key's step, which grows by 5 per repeat
// of the same key: with nudge 10, the first press moves 14 and the next 19. Any other mode, sent
// for a Control key, gives one more than the whole pixels per head unit, using 100 units so the
// fraction is not lost early.
int CTrackingControl::LookOffset(WPARAM mode, bool pan, int keyStep) const {
    if (mode == 0) {
        const HeadEngineState s = HeadEngineSettings();
        return (pan ? s.nudge[1] : s.nudge[3]) + keyStep;
    }
    // The smallest move that still turns the head.
    return std::abs(HeadUnitsToPixels(pan ? HEAD_AXIS_RIGHT_PAN : HEAD_AXIS_RIGHT_TILT, 100) / 100) + 1;
}

void CTrackingControl::LookMove(int dx, int dy) {
    HeadMoveBy(0, dy, dx, 0, 0);
}

// Left turns with a positive dx and right with a negative one, matching click-to-move, where a
// click left of centre gives a positive dx; up uses a negative dy.
LRESULT CTrackingControl::OnLookLeft(WPARAM mode) {
    LookMove(LookOffset(mode, true, m_lookKeySteps[kLeft]), 0);
    return 0;
}

LRESULT CTrackingControl::OnLookRite(WPARAM mode) {
    LookMove(-LookOffset(mode, true, m_lookKeySteps[kRight]), 0);
    return 0;
}

LRESULT CTrackingControl::OnLookDown(WPARAM mode) {
    LookMove(0, LookOffset(mode, false, m_lookKeySteps[kDown]));
    return 0;
}

LRESULT CTrackingControl::OnLookUp(WPARAM mode) {
    LookMove(0, -LookOffset(mode, false, m_lookKeySteps[kUp]));
    return 0;
}

LRESULT CTrackingControl::GoHome() {
    HeadGoHome();
    return 0;
}

// Toggles DrawBox and keeps the track parameter in step with the setting; the device is refreshed
// only when a handle exists.
LRESULT CTrackingControl::OnTrackBox() {
    const DWORD box = m_settings.GetDWord("Tracking\\DrawBox") != 0 ? 0 : 1;
    m_settings.SetDWord("Tracking\\DrawBox", box);
    {
        CTrackParameters parameters;
        parameters->DRAWBBOX = static_cast<std::int32_t>(box);
    }
    if (VisionDeviceHandle() != 0)
        VisionDeviceParameters(VisionDeviceHandle());
    return 0;
}

// Steps the base gain by delta within kFastestGain..kSlowestGain and turns it into a speed: a base
// of 4 plus 0.5 gives 4.5 and speed 5, while 7 plus 0.5 stays 7 and gives speed 0. The speed is
// saved to HD\SPEED when that option exists.
void CTrackingControl::ChangeTrackingGains(float delta) {
    const float gain = std::clamp(HeadEngineSettings().baseGain[0] + delta, kFastestGain, kSlowestGain);
    const double speed = 10.0 - 2.0 * (static_cast<double>(gain) - 2.0);
    HeadSetSpeed(speed);
    HeadEngineChange([gain](HeadEngineState& s) { s.baseGain[4] = gain; });
    if (COption* option = m_settings.Opt("HD\\SPEED"))
        option->SetDouble(speed);
}

// Slow raises the gain by 0.5; fast lowers it.
LRESULT CTrackingControl::OnTrackSlow() {
    ChangeTrackingGains(0.5f);
    return 0;
}

LRESULT CTrackingControl::OnTrackFast() {
    ChangeTrackingGains(-0.5f);
    return 0;
}

// Null once the dialog has been destroyed, since QPointer clears itself.
CMotionThresholdSettingEnableDlg* CTrackingControl::MotionThresholdDialog() const {
    return m_motionThresholdDlg.data();
}

void CTrackingControl::KeepMotionThresholdDialog(CMotionThresholdSettingEnableDlg* dialog) {
    // Keeping the same dialog again does not delete it.
    if (m_motionThresholdDlg && m_motionThresholdDlg != dialog)
        delete m_motionThresholdDlg.data();
    m_motionThresholdDlg = dialog;
}

LRESULT CTrackingControl::OnCloseMtsed() {
    if (m_motionThresholdDlg) {
        // Closed with result 0, then deleted at once and the pointer cleared.
        m_motionThresholdDlg->done(0);
        delete m_motionThresholdDlg.data();
        m_motionThresholdDlg = nullptr;
    }
    return 0;
}

// Maps Qt keys to the Windows codes PreTranslateMessage switches on; the keypad modifier selects
// the numpad codes. Digits 2, 4, 6, 7 and 8 off the keypad give 0, which PreTranslateMessage
// ignores, while 1 gives '1', which resets the zoom. "=" maps to the plus key, so it zooms only
// with Shift.
WPARAM CTrackingControl::VirtualKeyOf(const QKeyEvent& event) {
    const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
    switch (event.key()) {
    case Qt::Key_Up:
        return keypad ? VK_NUMPAD8 : VK_UP;
    case Qt::Key_Down:
        return keypad ? VK_NUMPAD2 : VK_DOWN;
    case Qt::Key_Left:
        return keypad ? VK_NUMPAD4 : VK_LEFT;
    case Qt::Key_Right:
        return keypad ? VK_NUMPAD6 : VK_RIGHT;
    case Qt::Key_Home:
        return keypad ? VK_NUMPAD7 : VK_HOME;
    case Qt::Key_8:
        return keypad ? VK_NUMPAD8 : 0;
    case Qt::Key_2:
        return keypad ? VK_NUMPAD2 : 0;
    case Qt::Key_4:
        return keypad ? VK_NUMPAD4 : 0;
    case Qt::Key_6:
        return keypad ? VK_NUMPAD6 : 0;
    case Qt::Key_7:
        return keypad ? VK_NUMPAD7 : 0;
    case Qt::Key_1:
        return keypad ? VK_NUMPAD1 : WPARAM('1');
    case Qt::Key_End:
        return keypad ? VK_NUMPAD1 : VK_END;
    case Qt::Key_Plus:
        return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Equal:
        return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_F1:
        return VK_F1;
    case Qt::Key_Backspace:
        return VK_BACK;
    default:
        return static_cast<WPARAM>(event.key());
    }
}

// Handles key messages and returns FALSE on every path. A Backspace release replays the last
// seconds, and only key-down goes on. Look keys post a look message with wParam 1 under Control
// and 0 otherwise, which OnLook* receives as mode. Other keys go home, zoom, reset the zoom or
// open help directly.
BOOL CTrackingControl::PreTranslateMessage(UINT message, WPARAM virtualKey, bool control, bool shift) {
    if (message == WM_KEYUP && virtualKey == VK_BACK) {
        m_window.replayLastSeconds();
        return FALSE;
    }
    if (message != WM_KEYDOWN)
        return FALSE;
    // Any key-down with a different key or Control state resets all four steps to -1, so the first
    // plain look press of a key gives step 4.
    if (!m_lastKeyKnown || virtualKey != m_lastKey || control != m_lastKeyControl) {
        std::fill(std::begin(m_lookKeySteps), std::end(m_lookKeySteps), -1);
        m_lastKey = virtualKey;
        m_lastKeyControl = control;
        m_lastKeyKnown = true;
    }
    const HWND window = m_window.windowId();
    const char* look = nullptr;
    int direction = 0;
    switch (virtualKey) {
    case VK_UP:
    case VK_NUMPAD8:
        look = "LOOK_UP", direction = kUp;
        break;
    case VK_DOWN:
    case VK_NUMPAD2:
        look = "LOOK_DOWN", direction = kDown;
        break;
    case VK_LEFT:
    case VK_NUMPAD4:
        look = "LOOK_LEFT", direction = kLeft;
        break;
    case VK_RIGHT:
    case VK_NUMPAD6:
        look = "LOOK_RITE", direction = kRight;
        break;
    case VK_HOME:
    case VK_NUMPAD7:
        platform::PostMessage(window, RegMsg("MOTOR_HOME"), 0, 0);
        return FALSE;
    case VK_ADD:
    case VK_OEM_PLUS:
        // "=" zooms only with Shift (as "+"); the pad's plus always.
        if (m_frames.IsVideoReady() && (virtualKey == VK_ADD || shift))
            HeadFeatures().ZoomSteps(0.1);
        return FALSE;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        // Minus zooms out without Shift, since Shift with it is underscore; the pad's minus always
        // zooms.
        if (m_frames.IsVideoReady() && (virtualKey == VK_SUBTRACT || !shift))
            HeadFeatures().ZoomSteps(-0.1);
        return FALSE;
    case VK_F1:
        platform::PostMessage(window, RegMsg("HLPBUTTON_CLICKED"), 0, 0);
        return FALSE;
    case WPARAM('1'):
    case VK_NUMPAD1:
    case VK_END:
        HeadFeatures().ResetZoom();
        return FALSE;
    default:
        return FALSE;
    }
    if (control) {
        platform::PostMessage(window, RegMsg(look), 1, 0);
    } else {
        // Each plain repeat adds 5 before the message is posted, so a held key moves further each
        // time; Control moves ignore the step.
        m_lookKeySteps[direction] += 5;
        platform::PostMessage(window, RegMsg(look), 0, 0);
    }
    return FALSE;
}

// The window is open when the motion-detection gate is set and mode bit 2 is on. Only changes act:
// opening restarts tracking by turning it off and on, and closing turns it off. Both go through
// the features in force rather than this object's EnableTracking.
void CTrackingControl::TickMotionTimeWindow() {
    const bool open = m_gates.Get(CScheduleGates::kMotionDetection) != 0 && (GetTrackingMode() & 2) != 0;
    if (open && m_motionTimeWindowStopped) {
        Features().EnableTracking(0);
        Features().EnableTracking(1);
        m_motionTimeWindowStopped = 0;
    } else if (!open && !m_motionTimeWindowStopped) {
        Features().EnableTracking(0);
        m_motionTimeWindowStopped = 1;
    }
}

void CTrackingControl::ArmMotionTimeWindow(DWORD mode) {
    // Starts as stopped unless bits 2 and 4 are both set: mode 6 gives 0, so the first closed tick
    // stops tracking, while mode 2 gives 1, so the first open tick restarts it.
    m_motionTimeWindowStopped = ((mode & 2) == 0 || (mode & 4) == 0) ? 1 : 0;
}

// Written through its own accessor; LoadHeadSettings calls it with the camera's frame size.
void CTrackingControl::SetTrackingFrameSize(int width, int height) {
    CTrackParameters parameters;
    parameters->IMAGE_X_SIZE = width;
    parameters->IMAGE_Y_SIZE = height;
}
