// The creation sequence of the main window and the start-up that follows every camera opening.
#include "camera/TransparentWnd.h"

#include "camera/InfoDlg.h"
#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/Relations.h"
#include "camera/Resources.h"
#include "camera/TrackingControl.h"
#include "camera/VideoWindows.h"
#include "common/Settings.h"
#include "common/SkeyraLog.h"
#include "head/HeadJob.h"
#include "head/JobManager.h"
#include "head/PTZCrossbar.h"
#include "head/Tiltrax.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "platform/EmbeddedWindow.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "recording/ImageArchive.h"

#include <QApplication>

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace {

// The panel's own settings key, read under the local machine root for AllowDefaultFullScreen.
constexpr const char* kPanelSettingsKey = "Software\\Corvanta\\Gridvue\\Settings\\";
constexpr const char* kCameraInUse = "Your camera may be in use by another application.";
constexpr UINT kHeadStatusMessage = WM_USER + 10;

} // namespace

// Runs once at creation, in a fixed order. Head settings and the vision device come before the
// camera loop, and Startup and the servers come before the window is shown. The parent is sent the
// port and the zoom enabling only after the FTP upload has its address.
void CTransparentWnd::CreateButtons(int showFlag) {
    m_created = true;
    // While this is nonzero, RunCameraLoop returns after its first StartVideo whatever the result,
    // so no dialog shows during a quiet start; it is cleared after show().
    m_quietStart = showFlag;
    // The zoom manager tells this window of zoom changes and of a source to choose.
    if (COcelApp* app = CurrentApp(); app && app->ZoomManager())
        app->ZoomManager()->SetNotifyWindow(GetSafeHwnd(), kZoomMessage, kZoomChoiceMessage);
    qApp->installEventFilter(this);
    setWindowIcon(LoadIconResource(IDI_NO_CAMERA));

    // The video display window, which the cell shows inside itself.
    CLumivueWnd& display = m_videoWindows->CreateDisplay();
    m_comStarted = 1;
    LoadHeadSettings();
    // The device is opened only when no handle is set, so an already open device is kept.
    if (VisionDeviceHandle() == 0)
        VisionSetDeviceHandle(VisionDeviceOpen());

    // Cleared before the loop; only a choice to continue without a camera sets it to 1.
    m_cameraSkipped = 0;
    RunCameraLoop();

    Startup();
    UpdateZoomViewGeometry();
    StartServers();
    BuildPresetGrid();
    LoadGuardTour();
    RunSurveillanceThread(GetDWord("Capture\\Stillness\\Capture"));
    {
        CTrackParameters parameters;
        // Any nonzero setting is stored as 1, so 5 gives 1; the block ends the parameters object
        // right after the write.
        parameters->DRAWBBOX = GetDWord("Tracking\\DrawBox") != 0 ? 1 : 0;
    }
    show();
    // The address is chosen here because the FTP upload below takes the selected one.
    m_presence->ChooseAddress();
    m_quietStart = 0;
    RunFtpUpload(m_presence->GetSelectedAddress(), static_cast<int>(GetDWord("HttpSvr\\Port")), TempFolder(),
                 -1, 0);
    SendPortToParent();
    SendEnableZoomToParent();
    if (IsVideoReady())
        ApplyAutoColor();
    // The cell took the display window into itself when it was greeted (code 0); from now on it
    // shows there, with video or with its message.
    display.Show(1);
    // Posted rather than sent, so it is handled from the queue after this call, with the display
    // already shown.
    platform::PostMessage(display.GetSafeHwnd(), CLumivueWnd::WM_SIZE_MESSAGE, 0, 0);
    // Set only after the display is shown.
    m_ready = TRUE;

    m_presence->StartPublicListing();
    std::printf("CTransparentWnd::CreateButtons(): Done\n");
    std::fflush(stdout);

    CSettings panel;
    panel.SetKey(HKEY_LOCAL_MACHINE, kPanelSettingsKey);
    panel.Load();
    // Stays 0 when the value is absent, so full screen at start needs both the program's setting
    // and the panel's permission.
    DWORD allowDefault = 0;
    panel.GetDWord("AllowDefaultFullScreen", allowDefault, 0);
    if (GetDWord("VideoDriver\\FullScreen") != 0 && allowDefault != 0)
        ToggleFullScreen();

    // Registered last, so head status notices posted with kHeadStatusMessage reach a window that
    // is fully set up.
    if (COcelApp* app = CurrentApp(); app && app->HeadClient())
        app->HeadClient()->register_window(GetSafeHwnd(), kHeadStatusMessage, 0);
}

// Calls StartVideo until it returns 0, a quiet start ends the loop, or the user's answer does. On
// result 3, IDOK continues without a camera and any other answer tries again. On any other result,
// IDOK opens the camera settings page and tries again, and any other answer finishes with
// OnCameraFinish(0, 0).
void CTransparentWnd::RunCameraLoop() {
    // Kept across passes: case 2 sets no third line, so it shows the text left by an earlier pass,
    // or none on the first.
    std::string thirdLine;
    for (;;) {
        int result = StartVideo();
        if (result == 0 || m_quietStart)
            return;
        CInfoDlg dialog;
        switch (result) {
        case 3:
            dialog.m_text1 = "No camera available.";
            dialog.m_text2 = "You can plug in a camera and try again,";
            thirdLine = "continue without a camera, or exit.";
            dialog.SetInfo("&Continue", "&Try again", 0);
            break;
        case 2:
            dialog.m_text1 = "No camera is currently selected.";
            dialog.m_text2 = "Please Select a camera or Continue without one.";
            dialog.SetInfo("&Select", "&Continue", 1);
            break;
        default:
            dialog.m_text1 = "The selected camera cannot be used!";
            dialog.m_text2 = "Please re-Select a camera or Continue without one.";
            thirdLine = kCameraInUse;
            dialog.SetInfo("&Select", "&Continue", 1);
            break;
        }
        dialog.m_text3 = thirdLine;
        const int answer = dialog.DoModal();
        if (answer == IDOK) {
            if (result == 3) {
                m_cameraSkipped = 1;
                m_camera->SetNoCameraChosen();
                GetDisplayWindow()->SetMessage("No Camera Available");
                GetDisplayWindow()->update();
                return;
            }
            OpenSettings(RUNTIME_CLASS(CSettingsHardwareCamera), 0);
            continue;
        }
        if (result == 3)
            continue;
        OnCameraFinish(0, 0);
        return;
    }
}

// The head job is ensured before the job manager timer starts ticking and started after it; the
// greeting's answer decides whether the parent is watched.
void CTransparentWnd::Startup() {
    LogLine("*****************Skeyra Started*****************" + CSkeyraLog::TimeText(std::time(nullptr)));

    m_trackingControl->EnsureHeadJob();
    StartKeptTimer("Job Manager Timer", 53);
    m_trackingControl->StartHeadJob();
    SetUpNewQuickCam();

    // Greet the cell with the display window; only a cell that answers is watched.
    if (SendPanelCommand(kPanelGreeting,
                         std::to_string(GetDisplayWindow() ? GetDisplayWindow()->GetSafeHwnd() : 0)) == 0)
        platform::MessageBox(0, "Cannot communicate with the parent window (2)!", kLumivueTitle, MB_OK);
    else
        StartKeptTimer("GRIDVUE_EXIT_TIMER", 1000);

    // Files left from an earlier run are cleared here; REMOVE_TEMPFILE_TIMER then clears the JPEG
    // files again every hour (3600000 ms).
    ClearTempFiles("*.jpg");
    ClearTempFiles("*.txt");
    ClearTempFiles("*.tmp");
    ProvideRemoteImages();

    const std::string stillness = GetString("Capture\\Stillness\\Directory");
    std::error_code ignored;
    // Errors are ignored: whether the directory exists or cannot be made, the archives go on with
    // the same root.
    std::filesystem::create_directories(stillness, ignored);
    ArchiveReader().SetRoot(stillness);
    OpenSurveillanceArchive(0);
    OpenSurveillanceArchive(1);
    StartTimer("REMOVE_TEMPFILE_TIMER", 3600000);

    // Read once; the motion time window below is armed with this same mode.
    const DWORD mode = GetTrackingMode();
    if (IsVideoReady()) {
        // Status checks run only when video is ready: once now, then every 10 s.
        CheckStatus();
        StartKeptTimer("CHECK_STATUS_TIMER", 10000);
    }
    // The message board's size is taken when its handlers are there.
    Relations().SetName(CurrentInstanceName());
    // The name is set before the update, and both come before the motion capture thread starts.
    Relations().Update(Features().IsMotionCaptureActive());
    StartMotionCaptureThread();
    m_trackingControl->ArmMotionTimeWindow(mode);
    StartKeptTimer("MOTION_TIMEEVENT_TIMER", 10000);
}

// A new CSkeyraLog is made for each line.
void CTransparentWnd::LogLine(const std::string& text) {
    CSkeyraLog log;
    log.WriteLine(text);
}
