#pragma once
// CTransparentWnd: the main camera window, one per process. It is only a 2 x 2 window of its own;
// what the user sees is the video display window it creates, which the panel's cell shows inside
// itself. The window holds its parts (the camera, CCameraDevice, first among them), the video
// windows, the worker threads, the servers and every periodic task, and it talks to the panel's cell
// that started the program.
//
// The class is large by nature; its sources are split by concern:
//   TransparentWnd.cpp          construction, settings handles, the window procedure, schedule gates
//   TransparentWndStartup.cpp   creation sequence, start-up
//   TransparentWndServers.cpp   the servers' forwarders (CServers, Servers.h) and what their start
//                               asks of the window
//   TransparentWndShutdown.cpp  shutdown, quit, close, temporary files
//   TransparentWndCamera.cpp    the camera's forwarders (CCameraDevice, CameraDevice.h: opening,
//                               sizes, frame grabs, device loss) and CAMERA_FINISH
//   TransparentWndDisplay.cpp   the video windows' forwarders (CVideoWindows, VideoWindows.h):
//                               the display, video and full-screen windows, full screen
//   TransparentWndPanel.cpp     the panel link: records both ways, the rights request
//   TransparentWndTimers.cpp    the timer dispatcher and the tick work of each timer
//   TransparentWndTracking.cpp  tracking's forwarders: on and off, clicks on the video, head status
//   TransparentWndHead.cpp      head settings, look and home moves, tracking speed and box, keys:
//                               the forwarders, the panorama and menu buttons, the key filter; the
//                               tracking and head control are CTrackingControl's (TrackingControl.h)
//   TransparentWndFeatures.cpp  the zoom manager's side, the panorama dialog, small feature
//                               operations (MainWindowFeatures.h, HeadFeatures.h)
//   TransparentWndRemote.cpp    the remote sessions' forwarders (CRemoteSessions, RemoteSessions.h)
//   TransparentWndCommands.cpp  menu commands, the registered buttons, menus, keys, settings sheet
//   TransparentWndClips.cpp     the snapshots', clips' and screenshot block's forwarders
//                               (CClipRecorder, ClipRecorder.h)
//   TransparentWndLaunch.cpp    the player and crossbar tool launches, device dialogs, the
//                               screenshot block, help, software settings, about box
//   TransparentWndSettings.cpp  the settings reply and the apply step of the settings codes
//   TransparentWndSystem.cpp    the network presence's forwarders (CNetworkPresence,
//                               NetworkPresence.h), the panel start, automatic logon, the system facts
//   TransparentWndSettingsHost.cpp  the settings pages' host: head client, zoom manager, ports
//   TransparentWndCapture.cpp   surveillance capture's forwarders: the archives' frame writer, the
//                               motion capture thread and its detector tick, the stillness thread are
//                               CSurveillanceCapture's (SurveillanceCapture.h)
//   TransparentWndAlarms.cpp    the motion check's tracker half; the alarms, their senders and the
//                               disk space watch are CAlarmSenders' (AlarmSenders.h)
//   TransparentWndImages.cpp    the applet's status and message; the live images, applet frames,
//                               thumbnails and board snapshots are CLiveImages' (LiveImages.h)
//   TransparentWndArchive.cpp   the capture settings codes; the archive query and archived frames
//                               are CArchiveQuery's (ArchiveQuery.h)
//   TransparentWndFtp.cpp       the FTP publishing hosts' forwarders (CFtpPublishing, FtpPublishing.h)
//   TransparentWndTour.cpp      the guard tour's forwarders (CGuardTourFeature, GuardTourFeature.h)
// Lower folders reach it only through the interfaces they declare (settings/SettingsHost.h).
//
// Everything runs on the GUI thread, except the camera's frame callback (CCameraDevice, on the
// capture thread) and what the motion capture thread, its detector tick, the stillness thread and the
// alarm senders call; docs/threads.md lists those methods and how they share state with the GUI
// thread.

#include "camera/CameraDevice.h"
#include "camera/FrameSource.h"
#include "camera/HeadFeatures.h"
#include "camera/ImagePeers.h"
#include "camera/KeptTimers.h"
#include "camera/MainWindowFeatures.h"
#include "camera/MotionAlarms.h"
#include "camera/NetworkPresence.h"
#include "camera/RemoteSessions.h"
#include "camera/ScheduleGates.h"
#include "camera/ScreenShotTaker.h"
#include "camera/Servers.h"
#include "camera/SettingsTable.h"
#include "camera/TransparentWindow.h"
#include "camera/VideoSize.h"
#include "camera/WindowSettings.h"
#include "common/Clock.h"
#include "common/FreeSpaceBlock.h"
#include "common/PanelCommandBlock.h"
#include "common/SharedBlock.h"
#include "head/GuardTour.h"
#include "head/ViewpointThread.h"
#include "outside/capturio/Capvid.h"
#include "recording/AlarmGate.h"
#include "recording/FTPThread.h"
#include "recording/ImageArchive.h"
#include "recording/RecordingOwner.h"
#include "recording/SurveillanceThread.h"
#include "remote/DirectoryClient.h"
#include "remote/FtpCommandWindow.h" // FtpServerValues
#include "remote/OnlineUserTable.h"
#include "remote/OnlineUsersThread.h"
#include "remote/RemoteCommandWindow.h"
#include "remote/VocalixThread.h"
#include "scheduler/ScheduleHost.h"
#include "settings/SettingsHost.h"
#include "settings/SettingsPageClass.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class CAlarmSenders;
class CArchiveQuery;
class CClipRecorder;
class CGuardTourFeature;
class CLiveImages;
class CRemoteImageRing;
class COption;
class CRemoteCommands;
class CSettingsCommands;
class CSystemCommands;
class CFtpCommands;
class CFtpPublishing;
class IFtpPublisher;
class CHeadCommands;
class CHeadControl;
class CSettings;
class CSurveillanceCapture;
class CTrackingControl;
class CVideoWindows;
class CLumivueWnd;
class CWDMVideo;
class CMotionThresholdSettingEnableDlg;
class CWndFullscreen;
class CRecDlg;
class CHelpDlg;
class QMenu;
class JobManager;
class HeadJob;
class QWidget;

// Set by Shutdown; the public listing thread (and later the motion capture thread) poll it.
extern std::atomic<bool> g_shutdownFlag;

namespace platform {
class CNamedEvent;
}

class CTransparentWnd : public CTransparentWindow,
                        public ISettingsHost,
                        public IScheduleHost,
                        public IMainWindowFeatures,
                        public IHeadFeatures,
                        public IRemoteCommandWindow,
                        public IImagePeers {
    Q_OBJECT
public:
    // The codes of the records sent to the panel's cell.
    // The zoom manager's notifications: a zoom change, and a zoom source to choose.
    static constexpr UINT kZoomMessage = WM_USER + 8;
    static constexpr UINT kZoomChoiceMessage = WM_USER + 9;
    // The digital zoom's new zoom, wParam percent x 100, sent by the digital zoom provider.
    static constexpr UINT kDigitalZoomMessage = WM_USER + 11;
    static constexpr int kPanelGreeting = PanelCodeValue(PanelCode::Greeting);
    static constexpr int kPanelPort = PanelCodeValue(PanelCode::Port);
    static constexpr int kPanelFocus = PanelCodeValue(PanelCode::Focus);
    static constexpr int kPanelRights = PanelCodeValue(PanelCode::Rights);
    static constexpr int kPanelZoomUsable = PanelCodeValue(PanelCode::ZoomUsable);
    static constexpr int kPanelFullScreen = PanelCodeValue(PanelCode::FullScreen);
    // The codes the cell sends to the camera.
    static constexpr int kPanelNothing = PanelCodeValue(PanelCode::Nothing);
    static constexpr int kPanelMenu = PanelCodeValue(PanelCode::Menu);
    static constexpr int kPanelStop = PanelCodeValue(PanelCode::Stop);
    static constexpr int kPanelActivate = PanelCodeValue(PanelCode::Activate);
    static constexpr int kPanelSettings = PanelCodeValue(PanelCode::Settings);
    static constexpr int kPanelResetFullScreen = PanelCodeValue(PanelCode::ResetFullScreen);
    static constexpr int kPanelToggleFullScreen = PanelCodeValue(PanelCode::ToggleFullScreen);
    // The cell's answer to code 15 that means "wait for the events"; WaitForEvents' answers.
    static constexpr LRESULT kRightsAccepted = 100;
    static constexpr int kRightsGranted = 100;
    static constexpr int kRightsRefused = 101;
    // A record to the cell waits at most this long for the answer; no answer counts as 0.
    static constexpr UINT kPanelReplyWaitMs = 10000;

    // Reads the parent window from "ph=", looks up the settings handles and starts the threads.
    CTransparentWnd();
    ~CTransparentWnd() override;

    // FALSE when "ph=" named no window: the box was shown and the program ends with code 0.
    BOOL HasParentWindow() const { return m_parentValid; }
    HWND GetParentWindow() const { return m_parentWindow; }
    // The parent window from the command line's "ph=" (the panel's cell): FALSE, the parent left as
    // it was, when there is none.
    BOOL ReadParentHandle();

    // --- operations also known by a second name, each handed to the method that does the work
    // Message 1030, the stillness capture schedule: its gate from wParam (1 open, 0 closed).
    LRESULT OnStillnessCaptureSchedule(WPARAM wParam, LPARAM lParam) {
        return WindowProc(CScheduleGates::kFirstMessage + CScheduleGates::kStillnessCapture, wParam, lParam);
    }
    // The clip command and the sound format dialog.
    LRESULT OnCaptureVideoButton() { return OnCapVideoBtnClicked(); }
    LRESULT OnVolumeButton() { return OnVolumeBtnClicked(); }
    // The guard tour's stored settings applied again.
    void ApplyGuardTour() { LoadGuardTour(); }
    // The thumbnails exchanged back with their kept copies.
    BOOL RestoreLiveCamThumbnails() { return UndoLiveCamThumbnails(); }

    // --- creation, start-up and end
    // Creates the video display, opens the camera and runs the whole start-up. show: "-h" or "-H"
    // was on the command line (a quiet start: a camera problem opens no dialog).
    void CreateButtons(int showFlag);
    // The start-up steps after the camera opening; runs again at every reopen of the camera.
    void Startup();
    // Starts or restarts the HTTP server and the command socket.
    BOOL StartServers() override;
    // Deletes the files of the web root's "temp" folder that match the pattern ("*.jpg").
    void ClearTempFiles(const std::string& pattern);
    void Shutdown();
    // Shutdown, then the end of the message loop.
    void Quit();
    // Saves the head settings and quits; the handler of XBUTTON_CLICKED and WM_DESTROY.
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    // Quit was asked for (the message loop ends, or must not start).
    bool QuitRequested() const { return m_quitRequested; }
    BOOL IsReady() const { return m_ready; }

    // --- camera: the camera's forwarders (CCameraDevice, CameraDevice.h)
    // 0 ok, 1 the device cannot be used, 2 none selected, 3 none at all, else SetVideoSize's code.
    int InitVidCap() { return m_camera->InitVidCap(); }
    int StartVideo(int unused = 0) { return m_camera->StartVideo(unused); }
    int OpenCamera() { return m_camera->OpenCamera(); }
    // CAMERA_FINISH: open (non-zero) the configured camera afresh, or close it; keep: on close,
    // leave the configured device as it is. 0, or the code of a failed open: 1 also when the old
    // capture could not close for the reopen (the log says so).
    LRESULT OnCameraFinish(WPARAM open, LPARAM keep);
    // Index into the size list, -1 keeps the current size. 0 ok, 1 failed.
    int SetVideoSize(int index) override { return m_camera->SetVideoSize(index); }
    int FindVideoSize(int displayWidth, int displayHeight) const {
        return m_camera->FindVideoSize(displayWidth, displayHeight);
    }
    BOOL GetSupportedSizes() { return m_camera->GetSupportedSizes(); }
    LRESULT OnCapWndSizeChanged(int width, int height) {
        return m_camera->OnCapWndSizeChanged(width, height);
    }
    QRect GetVideoRect(int width, int height) const { return VideoRectFor(width, height); }
    // The frame lock, for changes of the capture object; frames are read through FrameSource().
    BOOL LockFrameAccess() { return m_camera->LockFrameAccess(); }
    void UnlockFrameAccess() { m_camera->UnlockFrameAccess(); }
    int DisplayWidth() const { return m_camera->DisplayWidth(); }
    int DisplayHeight() const { return m_camera->DisplayHeight(); }
    // The frames of the camera as the window's parts see them.
    IFrameSource& FrameSource() { return *m_camera; }
    CCameraDevice& Camera() { return *m_camera; }
    // 1 shows the no-camera icon, 2 the camera icon.
    int ShowCameraIcon(int which);
    CCapvid* GetCapvid() const override { return m_camera->GetCapvid(); }
    bool IsGrabbing() const { return m_camera->IsGrabbing(); }
    // Gives the tracker's frame callback back to the capture object after a grab without it.
    void RestoreFrameCallback() { m_camera->RestoreFrameCallback(); }
    // A capture object and an initialised video; may be asked from any thread.
    BOOL IsVideoReady() const override { return m_camera->IsVideoReady(); }

    // Surveillance capture (TransparentWndCapture.cpp, handed to CSurveillanceCapture). Kind 0 is
    // the motion archive, 1 the stillness archive. SaveSurveillanceImage stamps and encodes the
    // camera's current frame without the frame lock: -1 without video, for another kind or while
    // writing is not allowed, 0 without a frame, else the frame's byte count; elapsed is the true
    // time the save took (-1 until stored).
    int SaveSurveillanceImage(int& elapsed, int kind);
    int OpenSurveillanceArchive(int kind) override;
    void RunSurveillanceThread(DWORD on) override;
    // The archive a kind writes to: one object serves both when both settings name one folder.
    CImageArchive& WriterArchive(int kind);
    BOOL IsWritingAllowed(int kind) const;
    void SetWritingAllowed(int kind, BOOL allowed);
    // Free space: publishes the limit and sets the writing flag of the archive (1 stillness, 0
    // motion) from the panel's record; TRUE when its file system has room or needs no pair.
    BOOL CheckDiskSpaceForSurveillance(int archive);
    // The archives' writer, the motion capture thread and its tick, the stillness thread.
    CSurveillanceCapture& SurveillanceCapture() { return *m_surveillance; }
    // Megabytes of an archive's hour folders (1 motion, 0 stillness).
    std::uint64_t GetArchiveSizeMB(int archive) override;
    BOOL IsSameArchiveDirectory() override;
    // --- what the settings pages ask (TransparentWndCommands.cpp)
    CSettings* GetSettings() override { return m_windowSettings.Settings(); }
    // The settings and the handles the window's parts read.
    const CWindowSettings& WindowSettings() const { return m_windowSettings; }
    IScheduleHost* GetScheduleHost() override { return this; }
    std::string GetPublishedAddress() const override { return m_presence->GetSelectedAddress(); }
    void SetDetectionThreshold(int threshold) override;
    // The schedule buttons' scheduler and the window their schedules post to.
    CScheduler* GetScheduler() const override;
    HWND GetMainWindow() const override { return GetSafeHwnd(); }
    // The motion detector tick (run when the tracker reports motion) and the motion capture thread's loop.
    void MotionCaptureTick();
    DWORD MotionCaptureThread();
    void StopMotionCaptureThread();
    // The stillness thread's questions (CSurveillanceCapture is its owner).
    BOOL IsStillnessGateOpen();
    DWORD GetStillnessInterval();
    int SaveStillnessFrame(int& elapsedMs);
    BOOL IsVideoMissing() const { return m_camera->IsVideoMissing(); }
    int GetCameraState() const { return m_camera->GetCameraState(); }
    const std::vector<CVideoSize>& GetVideoSizes() const { return m_camera->GetVideoSizes(); }
    // CAPVID_MEM_ERROR: the capture library lost the device.
    LRESULT OnCapvidMemError(WPARAM wParam, LPARAM lParam) {
        return m_camera->OnCapvidMemError(wParam, lParam);
    }

    // --- video windows (CVideoWindows, VideoWindows.h)
    int ToggleFullScreen();
    BOOL IsFullScreen() const;
    // MOUSE____________EVENT from the video window (wParam the mouse message, lParam the point).
    LRESULT OnVideoMouseEvent(WPARAM wParam, LPARAM lParam);
    // Zooms by the wheel's notches (CHeadControl::MouseWheelZoom), then the default procedure.
    LRESULT OnMouseWheel(UINT keys, short delta, QPoint point, UINT message, WPARAM wParam, LPARAM lParam);
    CLumivueWnd* GetDisplayWindow() const;
    CWDMVideo* GetVideoWindow() const;
    CWndFullscreen* GetFullScreenWindow() const;
    // The display, video and full-screen windows.
    CVideoWindows& VideoWindows() { return *m_videoWindows; }

    // --- panel link
    // Sends one record to the cell; its answer, 0 when none came.
    LRESULT SendPanelCommand(int code, const std::string& text);
    // Code 3: the HTTP port, only while the web server listens on it; FALSE when not told.
    BOOL SendPortToParent();
    BOOL SendEnableZoomToParent();
    BOOL SendFullScreenStatusToParent();
    // The user quits the camera itself (its close, the Quit command): the cell hears first (code 21)
    // that the end to follow is asked for, so the panel does not start the camera again.
    void TellCellOfUserQuit();
    // WM_COPYDATA: a record from the cell (wParam the sending window). The answer: 1 or 0 by code;
    // 0, with no effect, before the window is ready, for a record that is not a whole record with
    // our tag, and unless wParam is the parent window and the process that really sent the message
    // owns it.
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
    // WM_SETKILLFOCUS from the video window: tells the cell (code 9). Always 0.
    LRESULT OnSetKillFocus(WPARAM wParam, LPARAM lParam);
    // Asks the cell whether the user may go on (code 15), and waits for its answer on the two
    // rights events. TRUE only when the cell granted. Refused at once, without asking, while
    // another request of this process or another camera is pending (the process-wide mutex
    // "Corvanta Rights Request", taken without waiting). Both events are reset before the cell is
    // asked, so an answer left from before decides nothing (common/RightsRequest.h). The wait: see
    // WaitForEvents.
    BOOL RequestRights();
    // Waits until one of the two events is set and resets it: kRightsGranted for the first,
    // kRightsRefused for the second. The user interface keeps running meanwhile (timers, commands,
    // records from the cell). No time-out: the cell's login dialog waits for a person; the wait ends
    // refused (kRightsRefused) when the program quits, which the parent watch does when the cell
    // goes and code 8 does on the cell's request, and once the cell's window is gone (looked at every
    // second).
    int WaitForEvents(platform::CNamedEvent& granted, platform::CNamedEvent& refused);

    // --- settings
    // The settings sheet on a page (null: the first), owned by owner (0: none).
    void OpenSettings(const CRuntimeClass* page, HWND owner);
    HWND GetMainWindowId() const override { return GetSafeHwnd(); }
    std::vector<SettingsVideoSize> GetVideoSizeList() const override;
    // The settings pages' view of the program's head client, zoom manager, ports and directory.
    CTiltrax* GetTiltrax() override;
    CPTZCrossbar* GetPTZCrossbar() override;
    BOOL IsPortInUse(const std::string& host, int port) override { return ::IsPortInUse(host, port); }
    int FindFreePort(int previous) override;
    bool GetInstallationId(std::string& id) override;
    std::string GetDirectoryHost() const override;
    bool EditPortLists(const std::function<void()>& edit) override { return WithPortMutex(edit); }
    // The tracking mode bits of "Tracking\TrackingMode" (2 tracking, 4 motion, 8 follow in motion).
    DWORD GetTrackingMode();

    // --- tracking and head control
    // TRACK_MOUSE_DOWN from the video window (wParam the sending window, lParam the screen point):
    // a click on the video pauses the fixation, the next one resumes it. Always 0.
    LRESULT OnTrackMouseDown(WPARAM wParam, LPARAM lParam);
    // TRACK_MOUSE_MOVE from the video window while the left button is held (wParam the sending
    // window, lParam the screen point): in motion tracking a drag on the gauge's knob sets the
    // motion threshold (the first one opens the hint dialog); any other drag moves the head by the
    // mouse's movement. Always 0.
    LRESULT OnTrackMouseMove(WPARAM wParam, LPARAM lParam);
    // Pushes the stored colour box, head values, speed, lights and zoom settings into the engine.
    void LoadHeadSettings();
    // Writes the engine's colour box, head values and lights back to the settings (not the speed).
    void SaveHeadSettings();
    // Hue in degrees (-1: none), saturation and value in percent; outputs left alone where the
    // conversion writes nothing (callers preset them).
    static void HsvToRgb(std::int16_t hue, BYTE saturation, BYTE value, BYTE* red, BYTE* green, BYTE* blue);
    // WM_USER+10 from the head client: wParam the status, lParam the device. Always 0.
    LRESULT OnHeadStatus(WPARAM wParam, LPARAM lParam);
    // LOOK_*: one relative head move; wParam 0 an arrow key's step, else the smallest move. Always 0.
    LRESULT OnLookLeft(WPARAM mode, LPARAM unused);
    LRESULT OnLookRite(WPARAM mode, LPARAM unused);
    LRESULT OnLookUp(WPARAM mode, LPARAM unused);
    LRESULT OnLookDown(WPARAM mode, LPARAM unused);
    // MOTOR_HOME: the head to its home. Always 0.
    LRESULT GoHome(WPARAM unused = 0, LPARAM unused2 = 0);
    // TRACK_BOX, TRACK_SLOW, TRACK_FAST, PANORAMABTN_CLICKED, LOGOBUTTON_CLICKED, CLOSE_MTSED.
    LRESULT OnTrackBox(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnTrackSlow(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnTrackFast(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnPanoramaBtnClicked(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnLogoButtonClicked(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnCloseMtsed(WPARAM unused = 0, LPARAM unused2 = 0);
    // The motion-threshold hint dialog the window ends on CLOSE_MTSED (the window owns it).
    void KeepMotionThresholdDialog(CMotionThresholdSettingEnableDlg* dialog);
    CMotionThresholdSettingEnableDlg* MotionThresholdDialog() const;
    // The keys the window takes before anything else sees them (arrows, numeric pad, Home): a
    // key-down (WM_KEYDOWN with a virtual-key code) posts its LOOK or MOTOR_HOME message. Returns
    // FALSE: the key goes on to its widget.
    // Also: zoom keys, F1 (help), "1"/End (zoom reset) while down; Backspace on its release (the
    // player replays the last 10 seconds).
    BOOL PreTranslateMessage(UINT message, WPARAM virtualKey, bool control, bool shift = false);
    // Key presses of the main window, its video window and its full-screen window reach
    // PreTranslateMessage first; those of other windows (dialogs, the settings sheet) do not.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool OwnsKeysOf(const QWidget* window) const;
    // The motion capture has seen motion since tracking started (set by its detector tick).
    void SetMotionSeen(bool seen);
    bool IsMotionSeen() const;
    // A click on the video paused the fixation.
    static bool IsClickPaused();
    // The relations entry of a master says whether its motion capture runs now.
    void PublishMotionCaptureState();
    IHeadFeatures& HeadFeatures();
    // Tests put a recorder in the window's place; null gives the window back.
    void SetHeadFeatures(IHeadFeatures* features);
    // IHeadFeatures, the window's own: the zoom and focus calls go to the zoom manager (nothing
    // without one), the guard tour's time-out to the tour, the frame rate and properties to the
    // camera; the panorama dialog and the main menu are the window's.
    BOOL HasZoomManager() override;
    void OnHeadVersion(int device, const std::string& version, int ready) override;
    void SetZoomLimits(DWORD maximum, DWORD minimum, DWORD home, BOOL enabled) override;
    BOOL CanZoomContinuously(double delta) override;
    void StopZoom(double amount) override;
    void ZoomSteps(double steps) override;
    void ResetZoom() override;
    void ZoomIn() override;
    void ZoomOut() override;
    void FocusFar() override;
    void FocusNear() override;
    void FocusStop() override;
    void ArmGuardTourTimeout() override;
    BOOL HasCameraProps() override { return m_camera->HasCameraProps(); }
    void SFCSetFrameRate(int framesPerSecond) override { m_camera->SFCSetFrameRate(framesPerSecond); }
    int SFCGetFrameRate() override { return m_camera->SFCGetFrameRate(); }
    void ShowPanoramaDialog(HWND owner) override;
    void ShowMainMenu(QPoint screenPoint) override;

    // --- commands and menus (TransparentWndCommands.cpp)
    // WM_COMMAND with a command id (the low word of wParam).
    LRESULT OnCommand(UINT id);
    // TRACKBUTTON_CLICKED: the track button menu at the mouse, nothing for (-1, -1). Always 0.
    LRESULT OnTrackButtonClicked(WPARAM x, LPARAM y);
    // The main menu (pop-up 1) or the track button menu (pop-up 0) as it would show now.
    std::unique_ptr<QMenu> BuildMainMenu();
    std::unique_ptr<QMenu> BuildTrackButtonMenu();
    // The menu shown last while it is open (tests), else null.
    QMenu* OpenPopupMenu() const;
    // The four tracking mode commands (32821, 32838, 32817, 32831).
    void OnTrackingModeCommand(UINT id);
    void ApplyAutoColor();
    void SaveStartupDefaults();
    // The software settings pages in the user's browser; help; the about box.
    void OpenTunerPage();
    void ShowTunerDialog(const std::string& address) override;
    void ShowHelp();
    void ShowAbout();
    CHelpDlg* HelpWindow() const;
    // WM_SCREENSHOT_TAKER: 0 opens the block, 2 writes the frame into it, 1 closes it.
    LRESULT OnScreenShotTaker(WPARAM command, LPARAM unused);
    const CScreenShotTaker& ScreenShotBlock() const;

    // --- snapshots and clips (CClipRecorder, ClipRecorder.h)
    LRESULT OnCapAFrameBtnClicked(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnCapVideoBtnClicked(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnVolumeBtnClicked(WPARAM unused = 0, LPARAM unused2 = 0);
    LRESULT OnCaptureStart(WPARAM unused = 0, LPARAM unused2 = 0);
    // The preview again, without a clip's file (code 17, then the rebuild under the frame lock).
    void RebuildPlainPreview();
    void StopAVCapture();
    BOOL IsCapturing() const;
    std::int64_t CaptureEndTime() const;
    void SetCaptureEndTime(std::int64_t endTime);
    CRecDlg* RecordingWindow() const;
    // The snapshots, the clips and the screenshot block.
    CClipRecorder& Clips() { return *m_clips; }

    // --- launches, camera properties, device dialogs (TransparentWndLaunch.cpp)
    // kind 0 the motion archive, else stillness; empty texts leave their arguments out.
    void StartPlayer(BYTE kind, const std::string& time, const std::string& date,
                     const std::string& duration);
    // The argv of a player start, as StartPlayer builds it.
    std::vector<std::string> PlayerArguments(BYTE kind, const std::string& time, const std::string& date,
                                             const std::string& duration);
    void ShowVideoSourceDialog(QWidget* owner) override;
    void ShowCrossbarDialog(int unused = 0) override;
    void ShowTVTunerDialog(int unused = 0) override;
    int GetCameraFrameRate() { return m_camera->GetCameraFrameRate(); }
    void GetCameraAutoFlags(int& vertical, int& horizontal) {
        m_camera->GetCameraAutoFlags(vertical, horizontal);
    }
    void SetDefaultFrameRate() { m_camera->SetDefaultFrameRate(); }
    // SFCSetFullAuto's answer: 1 when a camera family was served.
    BOOL SetFullAuto(BYTE on) { return m_camera->SetFullAuto(on); }

    // --- timers
    // WM_TIMER: the tick of the timer with that id (a registered message number). The FTP jobs
    // whose timer it is, then the first timer of the table that matches, then for every id the
    // expiry of idle remote users and the skinned window's own timers.
    void OnTimer(UINT_PTR id) override;
    // The period of a running timer of this window, 0 when it does not run.
    UINT RunningTimerPeriod(UINT_PTR id) const { return m_timers.RunningTimerPeriod(id); }
    // The job manager's tick steps the head job, which works only while the head fixates, and every
    // tick expires idle sessions: with neither, a tick changes nothing. The timer stays running (id
    // and period kept) while its tick is put aside; before the GUI thread sleeps, the tick is armed
    // again when the head fixates or a session is open. Whether the tick is armed now:
    void PaceJobManagerTick();
    bool IsJobManagerTickArmed() const { return m_timers.IsJobManagerTickArmed(); }
    // Starts the A/V clip's time limit: the clip ends at the first 100 ms tick at or after
    // endTime (seconds since 1970, of the installed clock).
    void StartCaptureTimeLimit(std::int64_t endTime);
    // The timers that are stopped by id keep it (0 while not running): the job manager, parent
    // watch, status check, motion time window, both full-auto, guard tour time-out, motion check and
    // capture time limit timers. By their registered names: the kept id (0 for another name); a
    // start with its period, keeping the id (0 when it did not start); a stop.
    UINT_PTR KeptTimerId(const char* name) const { return m_timers.KeptTimerId(name); }
    UINT_PTR StartKeptTimer(const char* name, UINT elapseMs);
    void StopKeptTimer(const char* name);
    // FTP publishing job i (0..9).
    CFTPThread& GetFtpJob(int index);

    // --- FTP publishing hosts (TransparentWndFtp.cpp, handed to CFtpPublishing)
    // Sets up the jobs of host (0..9, -1 all) from "FTPServers\Server_<i>": address markers, page
    // work folder (empty: kept), pages forced up. A changed address of another network asks once
    // whether the pages go up again (CInfoDlg, 20 s). A busy job is set up when its run has ended,
    // never under it; a call made while the question is open runs after the answer.
    void RunFtpUpload(const std::string& newAddress, int newPort, const std::string& prefix, int host,
                      int force);
    // "FTP_DONE": wParam 1024 the report's answer, else a host's failed run (low 16 bits of lParam the
    // image code, high 16 the pages code); one modeless report at a time.
    LRESULT OnFtpDone(WPARAM wParam, LPARAM lParam);
    // The names (no folder) of the files of a pattern below the web root, joined by ";".
    void ListFiles(const std::string& pattern, std::string& list);
    BOOL PHPGetFtpServer(const std::string& user, const std::string& address, BOOL console, int index,
                         std::string& reply);
    BOOL PHPSetFtpServer(const std::string& user, const std::string& address, BOOL console, int index,
                         const FtpServerValues& values);
    CFtpCommands& GetFtpCommands();
    BOOL FtpReportShowing() const;
    int GetTalkState() const { return m_sessions->GetTalkState(); }
    int GetTalkButtonAction() const { return m_sessions->GetTalkButtonAction(); }

    // --- features (MainWindowFeatures.h)
    IMainWindowFeatures& Features() { return *m_features.pointer.load(); }
    // Tests put a recorder in the window's place; null gives the window back.
    void SetFeatures(IMainWindowFeatures* features) { m_features.pointer = features ? features : this; }
    BOOL IsTracking() const override;
    int EnableTracking(int on) override;
    void SFCSetFullAuto(int on) override;
    void ResumeGuardTour() override;
    void CheckMotionAlarms() override;
    void CheckStatus() override;
    BOOL IsMotionCaptureActive() override;
    void CloseRecordingDialog() override;
    LRESULT OnCaptureFinished(WPARAM wParam, LPARAM lParam) override;
    int HTTPImageRequest(const std::string& user, const std::string& address, std::string& reply,
                         int fullSize, int unused) override;
    BOOL StartFtpUpload(CFTPThread& job) override;
    void ExpireSessions() override;

    // --- live images, applet frames and status, thumbnails, board snapshots (TransparentWndImages.cpp)
    // consoleChannel: the request came on a channel proven to be the camera user's own. Pictures are
    // written under a hidden name in their folder and then renamed, so a reader never sees half a
    // file. The camera's current frame is read without holding the frame lock for the rest; a read
    // that finds none is tried again after 50 ms, at most three times, on the UI thread.
    // 0 image reply, 1 no video (or, with fullSize, no new frame), 2 not logged in.
    int HTTPImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                         std::string& reply, int fullSize);
    // An HTTP request's live image, encoded off this thread and answered on it in the order of the
    // requests (CLiveImages::BeginImageRequest); answer gets null when the window stops first.
    void BeginImageRequest(const std::string& user, const std::string& address, BOOL consoleChannel,
                           std::function<void(const std::string* reply)> answer);
    // The applet's frame of stream 1 (viewers of version "3.0") or 0 into frame: its length, 0
    // without a frame, -1 when the viewer is not logged in. Within 1000 / rate ms of the stream's
    // last frame the answer is that frame's length, and frame still holds it.
    int HTTPAppletFrame(std::vector<BYTE>& frame, const std::string& user, const std::string& address,
                        BOOL consoleChannel, const std::string& session, int stream);
    // The applet's status line into reply; 1.
    int HTTPStatus(const std::string& address, const std::string& user, BOOL consoleChannel,
                   const std::string& session, BOOL talk, std::string& reply);
    // Touches the viewer's session: TRUE with "SUCC=true\n", FALSE with "SUCC=false\n" when there is
    // none. The message goes nowhere.
    BOOL HTTPAppletMessage(const std::string& address, const std::string& user, const std::string& port,
                           const std::string& message, std::string& reply);
    // The public camera list's thumbnails in the web root; the outputs are set when given.
    BOOL CaptureLiveCamThumbnails(std::string* path, std::string* path32, BITMAPINFOHEADER* header) override;
    BOOL BackupLiveCamThumbnails() override;
    BOOL UndoLiveCamThumbnails() override;
    // The message board's two snapshots "<name>_s.jpg" and "<name>_l.jpg". name: 1 to 64 of
    // [A-Za-z0-9_.-], not starting with "."; anything else writes nothing.
    BOOL PHPMessageBoardImage(const std::string& user, const std::string& address, BOOL consoleChannel,
                              const std::string& name);
    // The size of "MessageBoard/messages.txt" in the web root as found when the servers started.
    int MessageBoardFileSize() const { return m_messageBoardSize; }
    CRemoteImageRing& ImageRing();
    IImagePeers& ImagePeers();
    // Tests put their own in the window's place; null gives the window back.
    void SetImagePeers(IImagePeers* peers);
    int GetHeadState() override;
    double GetZoom() override;
    int QueryVoiceState() override;
    // The local console allows talk (the applet status of this machine sets it).
    BYTE ConsoleAllowsTalk() const { return m_sessions->ConsoleAllowsTalk(); }

    // --- archive commands (TransparentWndArchive.cpp): "GA", "SA", "gA", "sA", "GI" and the
    // archived frames. The getters write their pairs into reply (without "Succ=TRUE").
    BOOL PHPGetStillnessCapture(const std::string& user, const std::string& address, BOOL consoleChannel,
                                std::string& reply);
    BOOL PHPSetStillnessCapture(const std::string& user, const std::string& address, BOOL consoleChannel,
                                const std::string& onOff, const std::string& interval,
                                const std::string& limit);
    BOOL PHPGetMotionCapture(const std::string& user, const std::string& address, BOOL consoleChannel,
                             std::string& reply);
    BOOL PHPSetMotionCapture(const std::string& user, const std::string& address, BOOL consoleChannel,
                             const std::string& onOff, const std::string& frameRate,
                             const std::string& sensitivity, const std::string& limit);
    BOOL PHPQueryArchive(const std::string& user, const std::string& address, BOOL consoleChannel,
                         const std::string& period, const std::string& end, const std::string& last);
    // Writes "file.txt" in the stillness directory; FALSE (old file kept) when it cannot be written
    // (CArchiveQuery).
    BOOL QueryArchive(const std::string& period, const std::string& end);
    // Frame number of an hour folder into frame (resized to fit): its length, 0 when there is none,
    // -1 when the asker is no "admin" session (found by name and address, else by session id).
    int HTTPSurveillanceImage(std::vector<BYTE>& frame, const std::string& folder, int number,
                              const std::string& user, const std::string& address, const std::string& session,
                              BOOL consoleChannel);
    // Whether the web server's file route may serve the file of that real path: nothing below the
    // stillness and motion folders but the stillness folder's "file.txt" (CArchiveQuery).
    BOOL IsWebFileServed(const std::string& realPath) const;
    // "Capture\\Stillness\\Directory" as set.
    std::string StillnessDirectorySetting() const { return GetString("Capture\\Stillness\\Directory"); }
    // "http://address/" (port 80) or "http://address:port/" with the published address.
    std::string PublishedUrl();
    // Free megabytes of the web root's file system, "*" when it cannot be asked.
    std::string FreeDiskText();

    // --- remote users (TransparentWndRemote.cpp)
    COnlineUserTable& GetOnlineUsers() override { return m_sessions->GetOnlineUsers(); }
    BOOL GuestsAllowed() override;
    DWORD GetTalkEnabled() override;
    void SetTalkEnabled(DWORD value) override;
    std::string GetWebRoot() override;
    // Writes the substitute pictures of the click moves into the web root's "Remote/Images" when
    // they are missing.
    void ProvideRemoteImages();
    std::string GetInstanceName() override;
    CVocalixThread& GetVocalixThread() override { return m_sessions->GetVocalixThread(); }
    void SetTalkButtonRequest(int request) override { m_sessions->SetTalkButtonRequest(request); }
    // The port of the last voice call placed (0 until then).
    int GetVoicePort() const { return m_sessions->GetVoicePort(); }
    // The handlers of the remote codes and the message board they own (CServers).
    CRemoteCommands& GetRemoteCommands() { return m_servers->GetRemoteCommands(); }
    CSettingsCommands& GetSettingsCommands() { return m_servers->GetSettingsCommands(); }
    CSystemCommands& GetSystemCommands() { return m_servers->GetSystemCommands(); }

    // --- settings exchange (TransparentWndSettings.cpp)
    // The settings reply of a selector code: "P0" current, "P1" as loaded, "P2" defaults, any other
    // code current values. The engine's head values are saved into the settings first.
    void GetSettingsReply(const std::string& code, std::string& reply);
    // Makes the changed settings take effect (their changed flags, cleared only by a save). The
    // servers restart only for a port other than the one they listen on. Returns 1.
    int ApplySettings();
    int GetHttpPort() { return m_servers->GetHttpPort(); }
    void GetStillnessDirectory(std::string& out) { out = GetString("Capture\\Stillness\\Directory"); }

    // --- addresses and the public listing (TransparentWndSystem.cpp)
    // all 0: chooses the address to publish and stores it in "HttpSvr\IP"; all 1: every address of
    // the machine after the stored one, joined by ":", with 127.0.0.1, then ":Proxy/Router - " and
    // the address the maker's service sees when the reachability check learnt one. Returns 1.
    int GetLocalIP(std::string& out, int all);
    int GetStoredIP(std::string& out);
    static BOOL IsSameSubnet24(const std::string& a, const std::string& b);
    // Tests give the address table (dotted texts in the system's order; false: no table).
    using AddressTable = CNetworkPresence::AddressTable;
    void SetAddressTable(AddressTable table) { m_presence->SetAddressTable(std::move(table)); }
    // The maker's directory host in force: the preferred one once the reachability check found it
    // answering, else the default one. Every directory request goes there.
    MakerEndpoint DirectoryHost() const;
    // Whether the public directory lists this installation; cancelled ends the request early.
    BOOL CheckPublicListing(const std::function<bool()>& cancelled = {}) override;
    void GetPHPSocketPortText(std::string& out) { m_servers->GetPHPSocketPortText(out); }
    // Listing on (command 9 and the 5-minute refresh) or off (command 10). Returns 1.
    int EnableOnlineListing(int on) override;
    // One post of the camera's entry (on the listing thread).
    BOOL SaveUserInfo(int saveInfo, int listed, int refresh);
    int GetExternalIP(std::string& out);
    // The addresses the listing learnt: as the directory saw it, and the real one.
    void GetReportedAddresses(std::string& seen, std::string& real);
    void SetReportedAddresses(const std::string& seen, const std::string& real);
    const std::string& GetSelectedAddress() const { return m_presence->GetSelectedAddress(); }
    void SetSelectedAddress(const std::string& address) { m_presence->SetSelectedAddress(address); }

    // --- panel start and automatic logon
    BOOL GetPanelAutostart(std::string& text);
    BOOL SetPanelAutostart(BOOL enable, const std::string& mode);
    BOOL GetAutoLogon();
    BOOL SetAutoLogon(BOOL on, const std::string& user, const std::string& password);
    // The folder of the running program, ending in "/" (tests give another).
    std::string GetProgramFolder() const;
    void SetProgramFolder(const std::string& folder) { m_programFolder = folder; }

    // --- system facts
    void GetWindowsVersionName(std::string& text);
    // The root below which the system facts are read ("/"; tests give a folder of their own).
    void SetSystemRoot(const std::string& root) { m_systemRoot = root; }
    const std::string& GetSystemRoot() const override { return m_systemRoot; }
    // "pi"'s FTP renewal goes here instead of to the FTP publishing (tests record; null gives it back).
    void SetFtpPublisher(IFtpPublisher* publisher);
    // The guard tour, its pacing thread and its dwell.
    CGuardTourFeature& GuardTour() { return *m_tour; }
    // The remote head requests of the HTTP server.
    CHeadControl& GetHeadControl() { return m_servers->GetHeadControl(); }
    // The command socket's head codes (tracking, guard tour, head parameters).
    CHeadCommands& GetHeadCommands() { return m_servers->GetHeadCommands(); }
    // The working home position in whole degrees, "%d" each (0 for an axis without a usable scale).
    void GetHomeDegrees(std::string& pan, std::string& tilt);
    // Recomputes the zoom manager's view geometry when the video is ready.
    void UpdateZoomViewGeometry();

    // --- alarms (TransparentWndAlarms.cpp; the senders and the disk space watch are
    // CAlarmSenders', AlarmSenders.h)
    // Grabs up to count frames (three tries each) into JPEG files of the web root's temp folder;
    // paths joins their paths with ";". The number written.
    int SaveAlarmSnapshot(int count, std::string& paths) override;
    // The same with the FTP alarm's names; every path is followed by ";".
    int SaveFtpAlarmImages(int count, BOOL nameAsTime, std::string& paths);
    // Snapshots stored on the server; 0 when none was written or the login or folder failed.
    int FtpUploadFile(const std::string& server, const std::string& user, const std::string& password,
                      const std::string& folder, BOOL passive, BOOL nameAsTime, int count) override;
    // The alarm senders; 1 when they did their work, 0 when they gave up.
    int EmailAlarmThread();
    int PagerAlarmThread();
    int FtpAlarmThread();
    CAlarmGate& EmailGate();
    CAlarmGate& PagerGate();
    CAlarmGate& FtpGate();
    // The disk space warning while it is shown.
    bool IsNoSpaceDialogShown() const;
    int LowSpaceCount() const;
    // The motion alarms, their senders and the disk space watch.
    CAlarmSenders& Alarms() { return *m_alarms; }

    DWORD SoundAlarmGate() const { return m_gates.Get(CScheduleGates::kSoundAlarm); }
    DWORD FtpAlarmGate() const { return m_gates.Get(CScheduleGates::kFtpAlarm); }
    DWORD EmailAlarmGate() const { return m_gates.Get(CScheduleGates::kEmailAlarm); }
    DWORD PagerAlarmGate() const { return m_gates.Get(CScheduleGates::kPagerAlarm); }
    DWORD MotionDetectionGate() const { return m_gates.Get(CScheduleGates::kMotionDetection); }
    // The schedule's gates (the schedule buttons' messages switch them).
    CScheduleGates& ScheduleGates() { return m_gates; }

signals:
    // A schedule switched a gate (message 1025 to 1031, wParam as posted).
    void scheduleGateChanged(UINT message, DWORD state);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Settings, through their handles.
    COption* Opt(const std::string& path) const { return m_windowSettings.Opt(path); }
    DWORD GetDWord(const std::string& path) const { return m_windowSettings.GetDWord(path); }
    std::string GetString(const std::string& path) const { return m_windowSettings.GetString(path); }
    void SetDWord(const std::string& path, DWORD value) { m_windowSettings.SetDWord(path, value); }
    void SetString(const std::string& path, const std::string& text) {
        m_windowSettings.SetString(path, text);
    }

    // Timers by their registered names.
    UINT_PTR StartTimer(const char* name, UINT elapseMs);
    void StopTimer(const char* name);
    // The parent watch's timer stopped (id 0: none stopped).
    void NoteTimerStopped(UINT_PTR id);
    // The ticks of the timer table.
    void TickFtpJobs(UINT_PTR id);
    void TickCaptureTimeLimit();
    void TickMotionTimeWindow();
    void TickTalkClear();
    // Code 0 from the cell: the display window shows in the cell again.
    void PutDisplayIntoParent();

    // Creation and start-up.
    void RunCameraLoop();
    // Before the HTTP server listens: the live images' folder, made when missing, and the message
    // board's size.
    void PrepareWebRoot();
    std::string TempFolder() const;
    void LogLine(const std::string& text);

    // Camera.
    void CloseCapture() { m_camera->CloseCapture(); }
    // A newly chosen QuickCam's fix-up ("VideoDriver\Update"), at every opening of the camera.
    void SetUpNewQuickCam() { m_camera->SetUpNewQuickCam(); }
    // What the camera asks of the windows it shows in (TransparentWndCamera.cpp).
    CCameraDevice::Window CameraWindow();
    void RouteVideoIntoWindow();
    void EnsureVideoWindow();
    void SetFrameRate30() { SetDefaultFrameRate(); }
    // Backspace: the player on the last 10 seconds of the stillness archive, out of full screen.
    void ReplayLastSeconds();
    // A program of the suite beside this one, started in this program's folder; its failure text
    // is shown in a box.
    void LaunchBesideMe(const std::vector<std::string>& argv);
    // The video display window's widget for dialogs owned by it.
    QWidget* DisplayWidget() const;

    // The preset table filled from its fixed grid of positions, at creation.
    void BuildPresetGrid();
    // The guard tour: its stored settings applied, one tick of the viewpoint thread.
    void LoadGuardTour();
    void GuardTourStep();
    void StartMotionCaptureThread();
    int GetZoomCount() const;
    // The zoom providers of the camera just opened (index in the capture object's list).
    void AddCameraZooms(int index);

    // The members' order is load-bearing:
    // - the settings and their handles (m_windowSettings) come first: every part below reads them, the
    // threads too;
    // - the threads start in the constructor's body (the surveillance, online users, reachability
    //   and viewpoint threads), after every member is built;
    // - the CThread members' destructors wait for their threads, so they go after everything
    //   declared below them, which their threads no longer touch once Shutdown stopped them.
    // The schedule's gates: built first and gone last, since the threads read them to their end.
    CScheduleGates m_gates;
    CWindowSettings m_windowSettings;
    // The camera: the first part built (in the constructor's body, before every part that takes the
    // frames' source) and the last destroyed, since every thread that grabs frames (the motion
    // capture and stillness threads, the alarm senders, the capture object's own) must have ended
    // before it goes. Closed by Shutdown where the camera always closed.
    std::unique_ptr<CCameraDevice> m_camera;

    // Threads.
    // The remote users' sessions and the voice call; the live images, the servers and the network
    // presence (all declared below) read them. Built in the constructor's body (it takes the timers,
    // declared below), stopped by Quit.
    std::unique_ptr<CRemoteSessions> m_sessions;
    // The guard tour and its pacing thread; the thread's steps run on this window's thread. Built in
    // the constructor's body (it takes the timers, declared below), stopped by Shutdown.
    std::unique_ptr<CGuardTourFeature> m_tour;
    // The published address, the directory's threads (reachability, listing, online users). Built in
    // the constructor's body (it takes the timers, declared below), stopped by Shutdown.
    std::unique_ptr<CNetworkPresence> m_presence;
    // The FTP publishing hosts and their jobs; built in the constructor's body (it takes the timers,
    // declared below), stopped by Shutdown.
    std::unique_ptr<CFtpPublishing> m_ftp;
    // The motion capture thread's wake-up (the motion flag, the video's start) and the parent
    // watch's read of the relations (CSurveillanceCapture).
    void WakeMotionCapture();
    void ReadRelationsOnParentWatch();

    // Live images and applet frames.
    std::unique_ptr<CLiveImages> m_liveImages;
    int m_messageBoardSize = 0;
    // The archive query file, the archived frames and the file route's filter.
    std::unique_ptr<CArchiveQuery> m_archiveQuery;

    // The features in force: this window, or a test's recorder, swapped in while the motion capture
    // thread reads them.
    struct FeaturesPointer {
        std::atomic<IMainWindowFeatures*> pointer;
        IMainWindowFeatures* operator->() const { return pointer.load(); }
    };
    FeaturesPointer m_features{this};
    // A rights request waits for the cell's answer.

    // The HTTP server and the command socket with their handlers; built in the constructor's body,
    // stopped by Shutdown.
    std::unique_ptr<CServers> m_servers;

    // Panel and state.
    HWND m_parentWindow = 0;
    BOOL m_parentValid = FALSE;
    BOOL m_ready = FALSE;
    bool m_created = false;
    int m_quietStart = 0;
    int m_cameraSkipped = 0;
    int m_comStarted = 0;
    std::string m_programFolder;
    std::string m_systemRoot = "/";
    bool m_shutdownDone = false;
    bool m_quitRequested = false;
    // Tracking and the head's control; its tracking flag is read by the motion capture tick
    // (docs/threads.md). Built first in the constructor's body.
    std::unique_ptr<CTrackingControl> m_trackingControl;

    // The window's timers, kept by id and period.
    CKeptTimers m_timers{m_window};

    // The motion alarms, their senders and the disk space watch; shared with the senders, which
    // never touch the window once Shutdown (or the destructor) stopped it.
    std::shared_ptr<CAlarmSenders> m_alarms;

    // The snapshots, the clips and the screenshot block; built in the constructor's body, its clip
    // stopped by Shutdown. Declared before the video windows: the recording window, which the display
    // window holds, reports to it until it goes with the display window.
    std::unique_ptr<CClipRecorder> m_clips;
    // The video windows (the display window is a top-level window that the cell embeds), built first
    // in the constructor's body.
    std::unique_ptr<CVideoWindows> m_videoWindows;

    // Commands, launched windows.
    QPointer<QMenu> m_popupMenu;
    QPointer<CHelpDlg> m_helpDlg;

    // The archives' writer, the motion capture thread with its tick and the stillness thread; built
    // in the constructor's body right after tracking, stopped by Shutdown. Declared last, so it goes
    // first: its threads read the settings, the gates, tracking, the frames (this window's camera)
    // and the relations through the window, all declared above. Shutdown, or the destructor's body
    // for a window never shut down, joins them before any member goes; the order is the net beneath.
    std::unique_ptr<CSurveillanceCapture> m_surveillance;
};

// The main window of this process, null when there is none.
CTransparentWnd* MainWindow();
