// Tracking from the main window: switching it on and off (head job, tracker, frame callback, motion
// timer, the camera's automatic mode), clicks on the video that pause the fixation or move the head,
// the zoom and focus buttons in full screen, and the head service's status notices.
#include "camera/TransparentWnd.h"

#include "camera/CommandLine.h"
#include "camera/GuardTourFeature.h"
#include "camera/LumivueWnd.h"
#include "camera/MotionThresholdSettingEnableDlg.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/Relations.h"
#include "camera/Resources.h"
#include "camera/WDMVideo.h"
#include "common/Buffer.h"
#include "head/HeadEngine.h"
#include "head/HeadJob.h"
#include "head/JobManager.h"
#include "head/Tiltrax.h"
#include "head/TrackOverlay.h"
#include "head/TrackParameters.h"
#include "head/TrackingLoop.h"
#include "head/VisionDevice.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// The tracker's slot for the followed subject.
constexpr int kTrackedObject = 1;
constexpr int kMotionStart = -3;
constexpr int kColourStart = 0;
constexpr int kPickStart = -1;
// The one-shot colour and exposure adjustment of a right click runs the camera's automatic mode this
// long (the user interface waits).
constexpr unsigned long kAutoAdjustMs = 200;
constexpr UINT kClickCursor = 774;

// A click on the video stopped the fixation; the next click or a click-to-move clears it.
bool g_clickPaused = false;
// The threshold hint dialog is being opened: the rights request lets other drag points in meanwhile.
bool g_openingThresholdDialog = false;

int RightCamera() {
    CTrackParameters parameters;
    return parameters->RIGHT_MONITOR_ID;
}

void EngineCommand(int code) {
    HeadJobCommand command;
    command.code = code;
    command.camera = kHeadRightCamera;
    command.object = kTrackedObject;
    HeadExecuteCommand(command, JobManager::Current());
}

bool ShiftHeld() {
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
}

} // namespace

bool CTransparentWnd::IsClickPaused() {
    return g_clickPaused;
}

void CTransparentWnd::EnsureHeadJob() {
    if (!JobManager::Current()) {
        m_ownJobManager = std::make_unique<JobManager>(GenericIdentifier<JobManager>());
        m_ownJobManager->MakeCurrent();
    }
    if (!m_headJob)
        m_headJob = std::make_unique<HeadJob>(HeadJobIdentifier(), FixationStep);
}

void CTransparentWnd::PublishMotionCaptureState() {
    Relations().SetOwnStatus(IsMotionCaptureActive() ? 1 : 0);
}

BOOL CTransparentWnd::IsMotionCaptureActive() {
    return m_motionSeen && (GetTrackingMode() & 4) != 0 && m_gates.Get(CScheduleGates::kMotionCapture) != 0 &&
                   GetDWord("Capture\\Motion\\Capture") != 0
               ? TRUE
               : FALSE;
}

int CTransparentWnd::EnableTracking(int on) {
    const BOOL wanted = on ? TRUE : FALSE;
    if (!IsVideoReady() || wanted == m_tracking)
        return 1;
    const VisionHandle vision = VisionDeviceHandle();
    const int camera = RightCamera();
    VisionClearOverlayText(vision, kTrackedObject, camera);

    if (wanted) {
        const DWORD mode = GetTrackingMode();
        EnsureHeadJob();
        StartKeptTimer("Job Manager Timer", 53);
        if (JobManager::Current() && m_headJob) {
            m_tracking = TRUE;
            {
                CTrackParameters parameters;
                parameters->SENSITIVITY = static_cast<std::int32_t>(GetDWord("Tracking\\DetectionThreshold"));
            }
            if (mode & 4) {
                m_motionSeen = false;
                PublishMotionCaptureState();
                StartKeptTimer("MOTION_STILLNESS_TIMER", 100);
            }
            // Motion mode without fixate only detects: the head stays still.
            EngineCommand((mode & 4) && !(mode & 8) ? STOP_FIXATE : FIXATE);
            VisionInitTrack(VisionDeviceHandle(), kTrackedObject,
                            TrackPoint{m_lastWidth / 2, m_lastHeight / 2}, camera,
                            (mode & 4) ? kMotionStart : kColourStart);
            m_headJob->Start();
            setWindowIcon(LoadIconResource(IDI_TRACKING));
            if (m_capvid)
                m_capvid->RegisterCallBack(&m_frameCallback);
            HeadFeatures().SFCSetFrameRate(30);
        }
    } else if (JobManager::Current() && m_headJob) {
        EngineCommand(STOP_FIXATE);
        VisionStopTrack(VisionDeviceHandle(), kTrackedObject, camera);
        m_tracking = FALSE;
        StopKeptTimer("MOTION_STILLNESS_TIMER");
        m_motionSeen = false;
        setWindowIcon(LoadIconResource(IDI_MAIN));
        if (m_capvid)
            m_capvid->RegisterCallBack(nullptr);
        HeadFeatures().SFCSetFrameRate(static_cast<int>(GetDWord("VideoDriver\\FrameRate")));
    }

    HeadFeatures().ArmGuardTourTimeout();
    if (IsVideoReady()) {
        // Full-automatic mode is one of the camera's own properties: without them it cannot be set.
        if (m_tracking) {
            if (HeadFeatures().HasCameraProps()) {
                Features().SFCSetFullAuto(1);
                StartKeptTimer("FULLAUTO_TIMER", 500);
            }
        } else if (GetDWord("VideoDriver\\AutoAdjustColor") != 0) {
            Features().SFCSetFullAuto(1);
        }
    }
    return 1;
}

LRESULT CTransparentWnd::OnTrackMouseDown(WPARAM wParam, LPARAM lParam) {
    if (m_tour->ViewpointThread().GetState() == 2)
        m_tour->ViewpointThread().PostPause();
    const bool viewpointTour = GetDWord("Surveillance\\GuardTour\\Enable") != 0 &&
                               GetString("Surveillance\\GuardTour\\MotionType") == "viewpoint";
    if (viewpointTour) {
        if (GetDWord("Surveillance\\GuardTour\\BreakCycle") != 0)
            StopKeptTimer("TRACKINGTIMEOUT_TIMER");
        else
            HeadFeatures().ArmGuardTourTimeout();
    }

    if (wParam == 0 && lParam == 0) {
        if (!m_restoreFlag) {
            m_restoreFlag = true;
            return 0;
        }
        if (IsVideoReady() && m_video)
            m_video->show();
        showNormal();
        raise();
        activateWindow();
        m_restoreFlag = false;
        return 0;
    }

    if (!IsVideoReady())
        return 0;
    if (!g_clickPaused)
        m_savedPoint = PointFromParam(lParam);
    const bool onCapture = m_video && m_capvid && m_capvid->GetWnd() == m_video.data() &&
                           static_cast<HWND>(wParam) == m_video->GetSafeHwnd();
    const bool motionTracking = m_tracking && (GetTrackingMode() & 4) != 0;
    if (!onCapture || motionTracking)
        return 0;
    const int camera = RightCamera();
    if (!g_clickPaused && m_tracking) {
        VisionClearOverlayText(VisionDeviceHandle(), kTrackedObject, camera);
        EngineCommand(STOP_FIXATE);
        g_clickPaused = true;
    } else if (g_clickPaused) {
        g_clickPaused = false;
        if (m_tracking)
            VisionDrawOverlayText(VisionDeviceHandle(), kTrackedObject, camera, 5, 5,
                                  "CLICK ON SUBJECT TO RESUME", 0, 6, 6, 15);
    }
    return 0;
}

LRESULT CTransparentWnd::OnTrackMouseMove(WPARAM wParam, LPARAM lParam) {
    const QPoint point = PointFromParam(lParam);
    DebugTrace("point: %d, %d\n", point.x(), point.y());

    QWidget* capture = IsVideoReady() ? m_capvid->GetWnd() : nullptr;
    const bool fromPreview = m_video && static_cast<HWND>(wParam) == m_video->GetSafeHwnd();
    if (capture && m_tracking && (GetTrackingMode() & 4) != 0 && fromPreview) {
        int gaugeX = 0, gaugeY = 0;
        GaugeOrigin(gaugeX, gaugeY);
        int threshold = 0;
        {
            CTrackParameters parameters;
            threshold = TrackInternal::Sensitivity(*parameters);
        }
        // Frame rows run bottom-up: the gauge sits its origin's height above the picture's bottom.
        const int bottom = static_cast<int>(GetDWord("VideoDriver\\ResolutionY")) - gaugeY;
        const QPoint client = capture->mapFromGlobal(point);
        const bool onKnob = client.x() >= gaugeX + threshold && client.x() < gaugeX + threshold + 44 &&
                            client.y() >= bottom - 10 && client.y() < bottom;
        if (onKnob || g_gaugeDragging) {
            if (m_motionThresholdDlg) {
                g_gaugeDragging = true;
                m_video->setCursor(Qt::ArrowCursor);
                const int value = std::clamp(client.x() - 30, 0, 99);
                SetDWord("Tracking\\DetectionThreshold", static_cast<DWORD>(value));
                // The drawn gauge follows the knob at once.
                CTrackParameters parameters;
                parameters->SENSITIVITY = value;
                return 0;
            }
            if (!g_openingThresholdDialog) {
                g_openingThresholdDialog = true;
                m_video->EndDrag();
                if (QWidget* grabber = QWidget::mouseGrabber())
                    grabber->releaseMouse();
                if (RequestRights() && !m_motionThresholdDlg && m_display) {
                    auto* dialog = new CMotionThresholdSettingEnableDlg(m_display.get());
                    dialog->SetOwner(GetSafeHwnd());
                    KeepMotionThresholdDialog(dialog);
                    dialog->show();
                }
                g_openingThresholdDialog = false;
            }
            return 0;
        }
    }

    if (!g_headDragging) {
        g_headDragging = true;
        m_savedPoint = point;
        return 0;
    }
    HeadBufferingOn();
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

LRESULT CTransparentWnd::OnVideoMouseEvent(WPARAM wParam, LPARAM lParam) {
    g_headDragging = false;
    if (!m_video || !IsVideoReady())
        return 0;
    // In full screen the points are the full-screen window's, which covers the screen.
    const QPoint point = PointFromParam(lParam);
    const QPoint screen = m_fullScreen ? point : m_video->mapToGlobal(point);
    QWidget* capture = m_capvid->GetWnd();
    if (!capture)
        return 0;
    const bool shift = ShiftHeld();

    if (m_fullScreen && (wParam == WM_LBUTTONUP || wParam == WM_RBUTTONUP)) {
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
    if (wParam == WM_MBUTTONDOWN) {
        ToggleFullScreen();
        return 0;
    }
    if (wParam != WM_LBUTTONDOWN && wParam != WM_RBUTTONDOWN)
        return 0;
    const bool left = wParam == WM_LBUTTONDOWN;
    if (m_fullScreen) {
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
    g_clickPaused = false;
    m_video->EnableInput(false);
    const QCursor previousCursor = m_video->cursor();
    m_video->setCursor(LoadCursorResource(kClickCursor));

    if (!left && (m_tracking || GetDWord("VideoDriver\\AutoAdjustColor") == 0) &&
        HeadFeatures().HasCameraProps()) {
        const int frameRate = HeadFeatures().SFCGetFrameRate();
        Features().SFCSetFullAuto(1);
        QThread::msleep(kAutoAdjustMs);
        Features().SFCSetFullAuto(0);
        HeadFeatures().SFCSetFrameRate(frameRate);
    }

    const QPoint client = capture->mapFromGlobal(screen);
    // Reads the head's position into the engine's record, so the moves below continue from there.
    EngineCommand(STOP_FIXATE);
    if (m_tracking) {
        m_capvid->RegisterCallBack(nullptr);
        VisionStopTrack(VisionDeviceHandle(), kTrackedObject, camera);
        VisionInitTrack(VisionDeviceHandle(), kTrackedObject, TrackPoint{client.x(), client.y()}, camera,
                        kPickStart);
        m_capvid->RegisterCallBack(&m_frameCallback);
    }
    const bool viewpointTour = GetDWord("Surveillance\\GuardTour\\Enable") != 0 &&
                               GetString("Surveillance\\GuardTour\\MotionType") == "viewpoint";
    if (viewpointTour) {
        m_tour->ViewpointThread().PostPause();
        if (GetDWord("Surveillance\\GuardTour\\BreakCycle") != 0)
            StopKeptTimer("TRACKINGTIMEOUT_TIMER");
        else
            HeadFeatures().ArmGuardTourTimeout();
    }
    const int dx = m_lastWidth / 2 - client.x();
    const int dy = client.y() - m_lastHeight / 2;
    HeadMoveBy(0, dy, dx, 0, 0);
    if (m_tracking) {
        m_capvid->RegisterCallBack(nullptr);
        VisionInitTrack(VisionDeviceHandle(), kTrackedObject, TrackPoint{m_lastWidth / 2, m_lastHeight / 2},
                        camera, (GetTrackingMode() & 4) ? kMotionStart : kColourStart);
        m_capvid->RegisterCallBack(&m_frameCallback);
        EngineCommand(FIXATE);
    }
    m_video->EnableInput(true);
    m_video->setCursor(previousCursor);
    return 0;
}

LRESULT CTransparentWnd::OnHeadStatus(WPARAM wParam, LPARAM lParam) {
    COcelApp* app = CurrentApp();
    CTiltrax* head = app ? app->HeadClient() : nullptr;
    if (!head || !HeadFeatures().HasZoomManager())
        return 0;
    const int device = head->get_device_handle();
    int ready = 0;
    if (device >= 0 && device == static_cast<int>(lParam))
        ready = static_cast<int>(wParam) == HEAD_DEVICE_INITIALIZED ? 1 : 0;
    else if (device != -1)
        return 0;
    std::string version;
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
