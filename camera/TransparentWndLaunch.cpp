// What the main window starts beside itself: the player and the crossbar tool (programs of the
// suite in this program's folder), the help window, the software settings pages in the user's
// browser and the about box; the camera's custom properties and the library's device dialogs; the
// screenshot block other programs read frames from.
#include "camera/TransparentWnd.h"

#include "camera/AboutDlg.h"
#include "camera/ClipRecorder.h"
#include "camera/DialogThread.h"
#include "camera/HelpDlg.h"
#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "common/Clock.h"
#include "head/PTZCrossbar.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/VersionResource.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace {

// This program's folder with its trailing slash.
std::string ProgramFolder() {
    std::string path = platform::CurrentExecutablePath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

CPTZCrossbar* ZoomManager() {
    COcelApp* app = CurrentApp();
    return app ? app->ZoomManager() : nullptr;
}

// The help window's launcher state: one window, started by one CDialogThread kept for the process.
std::string g_helpAddress;
CDialogThread* g_helpThread = nullptr;

} // namespace

CHelpDlg* CTransparentWnd::HelpWindow() const {
    return m_helpDlg.data();
}

void CTransparentWnd::LaunchBesideMe(const std::vector<std::string>& argv) {
    platform::CProcess process;
    if (!process.Start(argv, ProgramFolder())) {
        platform::MessageBox(0, process.ErrorText(), "", MB_OK);
        return;
    }
    // Not waited for: the process is collected in the background when it ends.
    process.Close();
}

std::vector<std::string> CTransparentWnd::PlayerArguments(BYTE kind, const std::string& time,
                                                          const std::string& date,
                                                          const std::string& duration) {
    std::vector<std::string> argv{ProgramFolder() + "replayo", "-hwnd",
                                  std::to_string(static_cast<int>(m_parentWindow))};
    if (!time.empty())
        argv.insert(argv.end(), {"-time", time});
    if (!duration.empty())
        argv.insert(argv.end(), {"-duration", duration});
    if (!date.empty())
        argv.insert(argv.end(), {"-date", date});
    if (!time.empty()) {
        std::string instance = CurrentInstanceName();
        instance.erase(std::remove(instance.begin(), instance.end(), '\\'), instance.end());
        argv.insert(argv.end(), {"-instance", "CorvantaSurveillanceViewer" + instance +
                                                  "0A284368-9550-2459-0E24-AC60DD88A894"});
    }
    // The blank after the root is part of the argument, as the player has always received it.
    const std::string root =
        GetString(kind == 0 ? "Capture\\Motion\\Directory" : "Capture\\Stillness\\Directory");
    argv.insert(argv.end(), {"-path", root + " "});
    return argv;
}

void CTransparentWnd::StartPlayer(BYTE kind, const std::string& time, const std::string& date,
                                  const std::string& duration) {
    LaunchBesideMe(PlayerArguments(kind, time, date, duration));
}

void CTransparentWnd::ReplayLastSeconds() {
    const std::time_t then = static_cast<std::time_t>(TheClock().NowSeconds() - 10);
    std::tm local{};
    std::string time, date;
    if (localtime_r(&then, &local)) {
        char text[64];
        std::snprintf(text, sizeof text, "%02d : %02d : %02d", local.tm_hour, local.tm_min, local.tm_sec);
        time = text;
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        date = text;
    }
    StartPlayer(1, time, date, "10 sec");
    if (IsFullScreen())
        ToggleFullScreen();
}

// --- camera properties

void CTransparentWnd::SFCSetFullAuto(int on) {
    SetFullAuto(on ? 1 : 0);
}

// --- device dialogs

void CTransparentWnd::ShowVideoSourceDialog(QWidget* owner) {
    if (!IsVideoReady())
        return;
    GetCapvid()->DlgSetVideoSource(owner);
    GetCapvid()->DlgVideoFilter(owner);
    UpdateZoomViewGeometry();
}

void CTransparentWnd::ShowTVTunerDialog(int) {
    if (!IsVideoReady())
        return;
    GetCapvid()->DlgTVTuner(DisplayWidget());
    UpdateZoomViewGeometry();
}

void CTransparentWnd::ShowCrossbarDialog(int) {
    if (!IsVideoReady())
        return;
    const std::string name = GetString("VideoDriver\\DeviceName");
    if (name.rfind("Hauppauge WinTV Capture", 0) == 0) {
        std::string path = GetString("VideoDriver\\DevicePath");
        std::replace(path.begin(), path.end(), '&', '%');
        const HWND display = GetDisplayWindow() ? GetDisplayWindow()->GetSafeHwnd() : 0;
        LaunchBesideMe({ProgramFolder() + "inputra", "devicepath=" + path,
                        "hwnd=" + std::to_string(static_cast<int>(display))});
        return;
    }
    GetCapvid()->DlgCrossBar(DisplayWidget());
    UpdateZoomViewGeometry();
}

// --- help, software settings, about

void CTransparentWnd::ShowHelp() {
    const std::string path = GetString("HttpSvr\\Home") + "/Guide/Index.html";
    if (!std::ifstream(path).good()) {
        platform::MessageBox(GetSafeHwnd(), "Cannot find help files!", "", MB_OK);
        return;
    }
    g_helpAddress = path;
    if (m_helpDlg) {
        m_helpDlg->showNormal();
        m_helpDlg->raise();
        m_helpDlg->activateWindow();
        return;
    }
    if (!g_helpThread)
        g_helpThread = new CDialogThread("", 0, GetSafeHwnd(), 0);
    g_helpThread->SetText("");
    g_helpThread->Start([this](CDialogThread&) {
        auto* dialog = new CHelpDlg;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->SetUrl(g_helpAddress);
        m_helpDlg = dialog;
        dialog->OnInitDialog(CurrentInstanceName());
    });
}

void CTransparentWnd::OpenTunerPage() {
    char address[128];
    std::snprintf(address, sizeof address, "http://127.0.0.1:%d/tunerLogin.php3?whichPage=/tuner/index.php3",
                  static_cast<int>(GetDWord("HttpSvr\\Port")));
    ShowTunerDialog(address);
}

void CTransparentWnd::ShowTunerDialog(const std::string& address) {
    // The pages need scripts, forms and a login: they open in the user's browser.
    if (address.empty())
        return;
    platform::CProcess browser;
    if (!browser.Start({"xdg-open", address})) {
        platform::MessageBox(0, browser.ErrorText(), "", MB_OK);
        return;
    }
    browser.Close();
}

void CTransparentWnd::ShowAbout() {
    CAboutDlg dialog(this);
    CPTZCrossbar* zoom = ZoomManager();
    if (zoom && zoom->GetHeadModel() == 1)
        dialog.SetHeadText("( Tiltrax Version " + zoom->GetHeadVersion() + " )");
    else
        dialog.SetHeadText("( No Tiltrax found )");
    dialog.DoModal();
}

// --- screenshot block (CClipRecorder)

LRESULT CTransparentWnd::OnScreenShotTaker(WPARAM command, LPARAM) {
    return m_clips->OnScreenShotTaker(command);
}

const CScreenShotTaker& CTransparentWnd::ScreenShotBlock() const {
    return m_clips->ScreenShotBlock();
}
