/*
 * Builds the main camera window's parts and runs its window procedure. The constructor hands each
 * part a struct of lambdas that call back into the window. It builds them in dependency order,
 * starting with the camera, whose FrameSource() every later part takes, and starts the threads
 * only after every part exists. The destructor closes a created window that was never shut down,
 * then stops the parts, ending with the camera, and detaches the zoom manager. WindowProc tries
 * schedule-gate messages first, then fixed message ids, then registered messages compared by name.
 * Anything unmatched goes to the base procedure, which passes WM_TIMER to the virtual OnTimer.
 */
#include "camera/TransparentWnd.h"

#include "camera/AlarmSenders.h"
#include "camera/ArchiveQuery.h"
#include "camera/CameraCommandHandlers.h"
#include "camera/CameraHttpHandlers.h"
#include "camera/ClipRecorder.h"
#include "camera/CommandLine.h"
#include "camera/FtpPublishing.h"
#include "camera/GuardTourFeature.h"
#include "camera/HelpDlg.h"
#include "camera/LiveImages.h"
#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/Relations.h"
#include "camera/RemoteHeadAccess.h"
#include "camera/Resources.h"
#include "camera/Servers.h"
#include "camera/SurveillanceCapture.h"
#include "camera/SystemCommandAccess.h"
#include "camera/TrackingControl.h"
#include "camera/VideoWindows.h"
#include "camera/WDMVideo.h"
#include "camera/WndFullscreen.h"
#include "common/Helpers.h"
#include "common/Settings.h"
#include "head/HeadJob.h"
#include "head/JobManager.h"
#include "head/PTZCrossbar.h"
#include "head/SoftTracker.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "recording/RecDlg.h"
#include "remote/FtpCommands.h"
#include "remote/HeadControl.h"
#include "settings/SettingsTreePropSheet.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>

// Set back to false in the constructor before the presence threads start, so a true left from an
// earlier Shutdown does not end them.
std::atomic<bool> g_shutdownFlag{false};

namespace {

// Set once the surveillance and presence threads have started, and cleared by the destructor only
// while it still points at that window.
CTransparentWnd* g_mainWindow = nullptr;

constexpr const char* kNotAWindow = "The handle from the command line is not a HWND!";

} // namespace

CTransparentWnd* MainWindow() {
    return g_mainWindow;
}

// Without an application object, the settings get a null store, and the instance name, head client
// and zoom manager below are empty or null.
CTransparentWnd::CTransparentWnd() : m_windowSettings(CurrentApp() ? CurrentApp()->Settings() : nullptr) {
    // What the parts need of the application (its head client, zoom manager and instance name) is
    // handed to them here, when they are made: no thread of theirs reaches the application object.
    COcelApp* const app = CurrentApp();
    const std::string instanceName = app ? app->InstanceName() : std::string();
    CTiltrax* const head = app ? app->HeadClient() : nullptr;
    CPTZCrossbar* const zoom = app ? app->ZoomManager() : nullptr;
    // Built first, because FrameSource() dereferences m_camera and every later part receives it.
    m_camera = std::make_unique<CCameraDevice>(m_windowSettings, instanceName, CameraWindow());
    CVideoWindows::Window videoWindows;
    // The lambdas capture this. Each part is a member of this window, so they run only while it
    // exists.
    videoWindows.windowId = [this] { return GetSafeHwnd(); };
    videoWindows.videoMissing = [this] { return IsVideoMissing() != FALSE; };
    videoWindows.findVideoSize = [this](int width, int height) { return FindVideoSize(width, height); };
    videoWindows.setVideoSize = [this](int index) { return SetVideoSize(index); };
    videoWindows.capWndSizeChanged = [this](int width, int height) { OnCapWndSizeChanged(width, height); };
    videoWindows.sendFullScreenStatus = [this] { SendFullScreenStatusToParent(); };
    videoWindows.showMainIcon = [this](const QIcon& icon) { setWindowIcon(icon); };
    m_videoWindows =
        std::make_unique<CVideoWindows>(m_windowSettings, FrameSource(), std::move(videoWindows));
    CTrackingControl::Window trackingWindow;
    // Going through Features() means a test recorder swapped in later is the one called.
    trackingWindow.features = [this]() -> IMainWindowFeatures& { return Features(); };
    trackingWindow.showTrackingIcon = [this](bool tracking) {
        setWindowIcon(LoadIconResource(tracking ? IDI_TRACKING : IDI_MAIN));
    };
    trackingWindow.clearMotionSeen = [this](bool publish) {
        m_surveillance->SetMotionSeen(false);
        if (publish)
            m_surveillance->PublishMotionCaptureState();
    };
    trackingWindow.videoWindow = [this] { return GetVideoWindow(); };
    trackingWindow.displayWindow = [this] { return DisplayWidget(); };
    trackingWindow.windowId = [this] { return GetSafeHwnd(); };
    trackingWindow.isFullScreen = [this] { return IsFullScreen() != FALSE; };
    trackingWindow.toggleFullScreen = [this] { ToggleFullScreen(); };
    // The video window is shown only when the video is ready and the window exists; the main
    // window is then restored and brought to the front either way.
    trackingWindow.restoreWindow = [this] {
        if (CWDMVideo* video = GetVideoWindow(); IsVideoReady() && video)
            video->show();
        showNormal();
        raise();
        activateWindow();
    };
    trackingWindow.requestRights = [this] { return RequestRights() != FALSE; };
    trackingWindow.pauseTour = [this](bool onlyRunning) {
        // With onlyRunning set, the pause is posted only when the viewpoint thread's state is 2;
        // otherwise it is always posted.
        if (!onlyRunning || m_tour->ViewpointThread().GetState() == 2)
            m_tour->ViewpointThread().PostPause();
    };
    trackingWindow.replayLastSeconds = [this] { ReplayLastSeconds(); };
    trackingWindow.frameSize = [this] { return QSize(m_camera->LastWidth(), m_camera->LastHeight()); };
    // A camera state of 0 counts as open.
    trackingWindow.cameraOpen = [this] { return m_camera->GetCameraState() == 0; };
    m_trackingControl = std::make_unique<CTrackingControl>(m_windowSettings, m_gates, m_timers, FrameSource(),
                                                           *this, head, std::move(trackingWindow));
    // The surveillance capture's threads read tracking: it is made after it.
    CSurveillanceCapture::Window captureWindow;
    // These callbacks capture nothing and only convert bool to the relations' TRUE/FALSE or 1/0.
    captureWindow.readRelations = [](bool capturing) { Relations().Update(capturing ? TRUE : FALSE); };
    captureWindow.tryReadRelations = [](bool capturing) {
        return Relations().TryUpdate(capturing ? TRUE : FALSE);
    };
    captureWindow.anyMasterCapturing = [] { return IsAnyMasterCapturing(); };
    captureWindow.publishOwnStatus = [](bool capturing) { Relations().SetOwnStatus(capturing ? 1 : 0); };
    m_surveillance =
        std::make_unique<CSurveillanceCapture>(m_windowSettings, m_gates, *m_trackingControl, FrameSource(),
                                               g_shutdownFlag, std::move(captureWindow));
    // The zoom manager learns of this window in CreateButtons: its id exists only after Create.
    CRemoteSessions::Window sessionsWindow;
    // m_liveImages is built further down, so this callback must not run until the constructor
    // reaches that point.
    sessionsWindow.remoteFrameRate = [this] { return m_liveImages->RemoteFrameRate(); };
    sessionsWindow.isTracking = [this] { return m_features->IsTracking() != FALSE; };
    sessionsWindow.publishedAddress = [this] { return GetPublishedAddress(); };
    sessionsWindow.queryVoiceState = [this] { return m_liveImages->ImagePeers().QueryVoiceState(); };
    m_sessions = std::make_unique<CRemoteSessions>(m_windowSettings, m_timers, std::move(sessionsWindow));
    // Shares the sessions' online user table, so m_sessions must exist first.
    m_presence = std::make_unique<CNetworkPresence>(m_windowSettings, m_timers, FrameSource(),
                                                    m_sessions->GetOnlineUsers());
    m_ftp = std::make_unique<CFtpPublishing>(
        m_windowSettings, m_timers, *this, m_window, [this] { return DisplayWidget(); },
        [this] { return GetPublishedAddress(); });
    CGuardTourFeature::Window tourWindow;
    tourWindow.isTracking = [this] { return IsTracking() != FALSE; };
    tourWindow.trackingMode = [this] { return GetTrackingMode(); };
    tourWindow.enableTracking = [this](int on) { m_features->EnableTracking(on); };
    tourWindow.armTimeout = [this] { HeadFeatures().ArmGuardTourTimeout(); };
    tourWindow.goHome = [this] { GoHome(); };
    // Restarts the tracker at the frame centre: a 640 x 480 frame gives (320, 240). The last
    // argument is -3 when tracking mode bit 4 is set, else 0.
    tourWindow.restartTracker = [this] {
        VisionInitTrack(VisionDeviceHandle(), 1,
                        TrackPoint{m_camera->LastWidth() / 2, m_camera->LastHeight() / 2}, 0,
                        (GetTrackingMode() & 4) ? -3 : 0);
    };
    m_tour = std::make_unique<CGuardTourFeature>(m_windowSettings, m_timers, m_gates, FrameSource(), zoom,
                                                 std::move(tourWindow));
    // The remote head's access reads the guard tour: it is made after it.
    CServers::Parts serverParts;
    // A raw pointer: m_sessions is declared before m_servers, so it is destroyed after it.
    serverParts.remoteWindow = m_sessions.get();
    serverParts.systemAccess = std::make_unique<CSystemCommandAccess>(*this, m_windowSettings, zoom);
    serverParts.remoteHead = std::make_unique<CRemoteHeadAccess>(*this, head, zoom);
    // The handlers are shared and keep this window's pointer, so they are valid only while the
    // servers run.
    serverParts.commandHandlers = std::make_shared<CCameraCommandHandlers>(this);
    serverParts.httpHandlers = std::make_shared<CCameraHttpHandlers>(this);
    CServers::Window serversWindow;
    serversWindow.openRemoteAccessPage = [this] { OpenSettings(RUNTIME_CLASS(CSettingsRemoteAccess), 0); };
    serversWindow.prepareWebRoot = [this] { PrepareWebRoot(); };
    // Copies the presence's published address into the online user table each time the servers
    // ask.
    serversWindow.noteOwnAddress = [this] {
        m_sessions->GetOnlineUsers().SetOwnAddress(m_presence->PublishedAddress());
    };
    serversWindow.log = [this](const std::string& line) { LogLine(line); };
    serversWindow.sendPortToParent = [this] { SendPortToParent(); };
    m_servers =
        std::make_unique<CServers>(m_windowSettings, std::move(serverParts), std::move(serversWindow));
    m_liveImages = std::make_unique<CLiveImages>(m_windowSettings, FrameSource(), *m_sessions, *this,
                                                 [this] { return IsTracking() != FALSE; });
    m_archiveQuery = std::make_unique<CArchiveQuery>(m_windowSettings, StillnessArchive(), ArchiveReader());
    CAlarmSenders::Window alarmsWindow;
    alarmsWindow.checkDiskSpace = [this](int archive) { return CheckDiskSpaceForSurveillance(archive); };
    alarmsWindow.dialogParent = [this]() -> QWidget* { return GetVideoWindow(); };
    // Shared rather than unique, because the senders' threads hold it too.
    m_alarms = std::make_shared<CAlarmSenders>(m_windowSettings, m_gates, FrameSource(), instanceName,
                                               std::move(alarmsWindow));
    CClipRecorder::Window clipsWindow;
    clipsWindow.features = [this]() -> IMainWindowFeatures& { return Features(); };
    clipsWindow.dialogParent = [this] { return DisplayWidget(); };
    clipsWindow.windowId = [this] { return GetSafeHwnd(); };
    clipsWindow.sendEnableZoom = [this] { SendEnableZoomToParent(); };
    clipsWindow.setFrameRate = [this](int framesPerSecond) { SFCSetFrameRate(framesPerSecond); };
    clipsWindow.routeVideoIntoWindow = [this] { RouteVideoIntoWindow(); };
    m_clips =
        std::make_unique<CClipRecorder>(m_windowSettings, FrameSource(), m_timers, std::move(clipsWindow));

    // Looked at each time the GUI thread is about to sleep.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { PaceJobManagerTick(); });

    // The threads start only here, after every part above is built.
    m_surveillance->Start();

    g_shutdownFlag = false;
    m_presence->Start();

    // From here, MainWindow() returns this window, and the tour starts only after that.
    g_mainWindow = this;
    m_tour->Start();

    ReadParentHandle();
    // A missing parent shows a box but does not stop construction; HasParentWindow reports it
    // afterwards.
    m_parentValid = platform::IsWindow(m_parentWindow);
    if (!m_parentValid)
        platform::MessageBox(0, kNotAWindow, kLumivueTitle, MB_OK);
    // The stored head settings are pushed into the engine last, once every part exists.
    LoadHeadSettings();
}

CTransparentWnd::~CTransparentWnd() {
    // What a window's destruction does: the head settings are saved and the program ends, unless
    // it ended before. A window that was never created has nothing to end.
    if (m_created && !m_shutdownDone)
        OnClose(0, 0);
    // The alarm senders go first, waiting at most kSnapshotWaitMs for a snapshot in progress.
    m_alarms->Stop(CAlarmSenders::kSnapshotWaitMs);
    // The surveillance threads read the gates, tracking and the camera's frames, so they end
    // before those parts stop.
    m_surveillance->Stop();
    // Only the presence's background threads are joined here; its own Stop comes later, after the
    // servers and live images that read it.
    m_presence->JoinBackgroundThreads();
    m_ftp->Stop();
    m_tour->Stop();
    m_timers.Stop();
    m_servers->Stop();
    m_liveImages->Stop();
    m_clips->Stop();
    m_presence->Stop();
    m_sessions->Stop();
    m_trackingControl->Stop();
    // The camera stops last among the parts, after every user of its frames.
    m_camera->Stop();
    // The zoom manager outlives the window: it must not read a camera that is gone.
    if (COcelApp* app = CurrentApp(); app && app->ZoomManager()) {
        app->ZoomManager()->SetCapture(nullptr);
        app->ZoomManager()->SetNotifyWindow(0, 0, 0);
    }
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

// The point is not used. Bit 0x0008 of keys is the Control key; the message then still goes to the
// base procedure.
LRESULT CTransparentWnd::OnMouseWheel(UINT keys, short delta, QPoint, UINT message, WPARAM wParam,
                                      LPARAM lParam) {
    constexpr UINT kControlKey = 0x0008;
    m_servers->GetHeadControl().MouseWheelZoom(delta, (keys & kControlKey) != 0);
    return CTransparentWindow::WindowProc(message, wParam, lParam);
}

DWORD CTransparentWnd::GetTrackingMode() {
    return m_trackingControl->GetTrackingMode();
}

// Copies each camera size's capture and display dimensions, in the camera's order, into the
// records the settings pages read.
std::vector<SettingsVideoSize> CTransparentWnd::GetVideoSizeList() const {
    std::vector<SettingsVideoSize> list;
    for (const CVideoSize& size : GetVideoSizes())
        list.push_back(
            {size.m_captureWidth, size.m_captureHeight, size.m_displayWidth, size.m_displayHeight});
    return list;
}

LRESULT CTransparentWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Schedule-gate messages come first and always return 0. wParam is stored as posted; the trace
    // says ON only for 1. The same value is emitted to listeners.
    if (CScheduleGates::Gate gate; CScheduleGates::GateOfMessage(message, gate)) {
        DebugTrace("**** Turning %s %s ****\n", CScheduleGates::Name(gate), wParam == 1 ? "ON" : "OFF");
        m_gates.Set(gate, static_cast<DWORD>(wParam));
        emit scheduleGateChanged(message, static_cast<DWORD>(wParam));
        return 0;
    }
    switch (message) {
    case WM_USER + 11:
        // The digital zoom's percent times 100.
        if (CLumivueWnd* display = GetDisplayWindow()) {
            // wParam holds percent times 100, so 15000 becomes a factor of 1.5. Nothing happens
            // without a display window.
            display->SetZoomFactor(static_cast<float>(wParam) / 100.0f / 100.0f);
            display->update();
        }
        return 0;
    case WM_USER + 10:
        return OnHeadStatus(wParam, lParam);
    case kZoomMessage:
        // The zoom manager's zoom change: nothing to do.
        return 0;
    case kZoomChoiceMessage:
        // Several zoom sources cover a zoom: the user picks one on the zoom source page.
        OpenSettings(RUNTIME_CLASS(CSettingsHardwareZoomsource), 0);
        return 0;
    case WM_COMMAND:
        // The command id is the low word of wParam.
        return OnCommand(static_cast<UINT>(wParam & 0xFFFF));
    case WM_MOUSEMOVE:
        // A mouse move takes the focus only while the window is active, then falls through to the
        // default procedure.
        if (isActiveWindow())
            setFocus(Qt::OtherFocusReason);
        break;
    case WM_KEYDOWN:
    case WM_KEYUP: {
        // A key message posted to the window meets the key handling first, as the keyboard's do.
        const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
        PreTranslateMessage(message, wParam, (held & Qt::ControlModifier) != 0,
                            (held & Qt::ShiftModifier) != 0);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // The low word of wParam holds the key flags and the high word the signed delta:
        // 0xFF880008 gives keys 8 (Control) and a delta of -120.
        return OnMouseWheel(static_cast<UINT>(wParam & 0xFFFF),
                            static_cast<std::int16_t>(static_cast<std::uint16_t>((wParam >> 16) & 0xFFFF)),
                            PointFromParam(lParam), message, wParam, lParam);
    case WM_DESTROY:
        return OnClose(0, 0);
    case WM_COPYDATA:
        return OnCopyData(wParam, lParam);
    default:
        break;
    }
    // Registered message numbers lie in 0xC000 to 0xFFFF. Each name is looked up on every message
    // and tested in order, so the first match wins.
    if (message >= 0xC000 && message <= 0xFFFF) {
        if (message == RegMsg("CAMERA_FINISH"))
            return OnCameraFinish(wParam, lParam);
        if (message == RegMsg("CAPVID_MEM_ERROR"))
            return OnCapvidMemError(wParam, lParam);
        if (message == RegMsg("XBUTTON_CLICKED")) {
            // The cell hears of the user's quit before the close, so the panel does not start the
            // camera again.
            TellCellOfUserQuit();
            return OnClose(wParam, lParam);
        }
        if (message == RegMsg("MOUSE____________EVENT"))
            return OnVideoMouseEvent(wParam, lParam);
        if (message == RegMsg("WM_CAPPOS_CHANGED"))
            return OnCapWndSizeChanged(static_cast<int>(wParam), static_cast<int>(lParam));
        if (message == RegMsg("WM_SETKILLFOCUS"))
            return OnSetKillFocus(wParam, lParam);
        if (message == RegMsg("TRACK_MOUSE_DOWN"))
            return OnTrackMouseDown(wParam, lParam);
        if (message == RegMsg("TRACK_MOUSE_MOVE"))
            return OnTrackMouseMove(wParam, lParam);
        if (message == RegMsg("HLPBUTTON_CLICKED")) {
            ShowHelp();
            return 0;
        }
        if (message == RegMsg("TUNERBUTTON_CLICKED")) {
            OpenTunerPage();
            return 0;
        }
        if (message == RegMsg("FTP_DONE"))
            return OnFtpDone(wParam, lParam);
        if (message == RegMsg("CHANGE_CAMERA")) {
            OpenSettings(RUNTIME_CLASS(CSettingsHardwareCamera), 0);
            return 0;
        }
        if (message == RegMsg("CHANGE_VELK")) {
            OpenSettings(RUNTIME_CLASS(CSettingsHardwareTiltrax), 0);
            return 0;
        }
        if (message == RegMsg("START_TRACKING")) {
            // Starting tracking asks for no rights; stopping it needs RequestRights to succeed.
            if (!m_features->IsTracking())
                m_features->EnableTracking(1);
            return 0;
        }
        if (message == RegMsg("STOP_TRACKING")) {
            if (RequestRights() && m_features->IsTracking())
                m_features->EnableTracking(0);
            return 0;
        }
        // START_CAPTURING is accepted and does nothing.
        if (message == RegMsg("START_CAPTURING"))
            return 0;
        if (message == RegMsg("STOP_CAPTURING")) {
            if (IsCapturing())
                StopAVCapture();
            return 0;
        }
        if (message == RegMsg("WM_CAPTURE_FINISHED"))
            return m_features->OnCaptureFinished(wParam, lParam);
        if (message == RegMsg("WM_SCREENSHOT_TAKER"))
            return OnScreenShotTaker(wParam, lParam);
        using Handler = LRESULT (CTransparentWnd::*)(WPARAM, LPARAM);
        // The table is built once. Each handler receives the message's wParam and lParam, and its
        // return value is the answer.
        static const std::pair<const char*, Handler> kHeadHandlers[] = {
            {"MOTOR_HOME", &CTransparentWnd::GoHome},
            {"TRACK_BOX", &CTransparentWnd::OnTrackBox},
            {"TRACK_SLOW", &CTransparentWnd::OnTrackSlow},
            {"TRACK_FAST", &CTransparentWnd::OnTrackFast},
            {"LOOK_UP", &CTransparentWnd::OnLookUp},
            {"LOOK_DOWN", &CTransparentWnd::OnLookDown},
            {"LOOK_LEFT", &CTransparentWnd::OnLookLeft},
            {"LOOK_RITE", &CTransparentWnd::OnLookRite},
            {"PANORAMABTN_CLICKED", &CTransparentWnd::OnPanoramaBtnClicked},
            {"LOGOBUTTON_CLICKED", &CTransparentWnd::OnLogoButtonClicked},
            {"CLOSE_MTSED", &CTransparentWnd::OnCloseMtsed},
            {"TRACKBUTTON_CLICKED", &CTransparentWnd::OnTrackButtonClicked},
            {"CAPAFRAMEBTN_CLICKED", &CTransparentWnd::OnCapAFrameBtnClicked},
            {"CAPVIDEOBTN_CLICKED", &CTransparentWnd::OnCapVideoBtnClicked},
            {"VOLUMEBTN_CLICKED", &CTransparentWnd::OnVolumeBtnClicked},
            {"WM_CAPTURE_START", &CTransparentWnd::OnCaptureStart},
        };
        for (const auto& [name, handler] : kHeadHandlers)
            if (message == RegMsg(name))
                return (this->*handler)(wParam, lParam);
    }
    // Unmatched messages, WM_TIMER among them, go to the skinned window's procedure, whose OnTimer
    // call reaches this class's override.
    return CTransparentWindow::WindowProc(message, wParam, lParam);
}
