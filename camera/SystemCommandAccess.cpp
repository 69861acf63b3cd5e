/*
 * Gives the settings, system and start-up codes their view of the main window, its settings, the
 * head engine, the zoom manager and the machine. Most methods hand the call straight to the
 * window. GetHeadValues and SetHeadValues convert between the engine's four-slot arrays and the
 * two-value working set. GetSystemFacts gathers the device, colour, head, OS, memory, graphics,
 * disk and version facts, leaving a field at its default when its source reports failure.
 */
#include "camera/SystemCommandAccess.h"

#include "camera/RegisteredMessages.h"
#include "camera/TransparentWnd.h"
#include "camera/WindowSettings.h"
#include "common/FileVersionInfo.h"
#include "common/Settings.h"
#include "head/HeadEngine.h"
#include "head/PTZCrossbar.h"
#include "outside/mechora/SystemManage.h"
#include "platform/DataRoot.h"
#include "platform/DriveKey.h"
#include "platform/Messages.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

COnlineUserTable& CSystemCommandAccess::GetOnlineUsers() {
    return m_window.GetOnlineUsers();
}

BOOL CSystemCommandAccess::GuestsAllowed() {
    return m_window.GuestsAllowed();
}

CSettings& CSystemCommandAccess::GetSettingsRoot() {
    return *m_window.GetSettings();
}

void CSystemCommandAccess::GetSettingsReply(const std::string& code, std::string& reply) {
    m_window.GetSettingsReply(code, reply);
}

int CSystemCommandAccess::ApplySettings() {
    return m_window.ApplySettings();
}

void CSystemCommandAccess::SaveHeadSettings() {
    m_window.SaveHeadSettings();
}

void CSystemCommandAccess::LoadHeadSettings() {
    m_window.LoadHeadSettings();
}

// The engine holds each axis value twice (see SetHeadValues), so one slot per value is enough to
// read back.
HeadWorkingValues CSystemCommandAccess::GetHeadValues() {
    const HeadEngineState s = HeadEngineSettings();
    HeadWorkingValues v;
    v.home[0] = s.configuredHome[0];
    v.home[1] = s.configuredHome[1];
    v.nudge[0] = s.nudge[0];
    // The nudge pairs lie differently from the others: slots 0 and 1 carry the first value and
    // slots 2 and 3 the second, so the second is read from slot 2, not slot 1.
    v.nudge[1] = s.nudge[2];
    v.maximum[0] = s.maximum[0];
    v.maximum[1] = s.maximum[1];
    v.minimum[0] = s.minimum[0];
    v.minimum[1] = s.minimum[1];
    v.scale[0] = s.scale[0];
    v.scale[1] = s.scale[1];
    v.tolerance = s.tolerance;
    v.step = s.stepMode;
    v.lights = s.lights;
    return v;
}

void CSystemCommandAccess::SetHeadValues(const HeadWorkingValues& v) {
    HeadEngineChange([&v](HeadEngineState& s) {
        // Each value goes to both cameras of the engine's model, as the settings load them.
        s.configuredHome[0] = s.configuredHome[2] = v.home[0];
        s.configuredHome[1] = s.configuredHome[3] = v.home[1];
        // Unlike home, maximum and minimum, which pair slot 0 with 2 and slot 1 with 3, nudge
        // pairs 0 with 1 and 2 with 3; GetHeadValues reads nudge from slots 0 and 2 to match.
        s.nudge[0] = s.nudge[1] = v.nudge[0];
        s.nudge[2] = s.nudge[3] = v.nudge[1];
        s.maximum[0] = s.maximum[2] = v.maximum[0];
        s.maximum[1] = s.maximum[3] = v.maximum[1];
        s.minimum[0] = s.minimum[2] = v.minimum[0];
        s.minimum[1] = s.minimum[3] = v.minimum[1];
        s.tolerance = v.tolerance;
        s.stepMode = v.step;
        s.lights = v.lights;
    });
}

void CSystemCommandAccess::HeadSetHome(int pan, int tilt) {
    ::HeadSetHome(pan, tilt);
}

void CSystemCommandAccess::HeadSetSpeed(double speed) {
    ::HeadSetSpeed(speed);
}

// A null m_zoom means there is no zoom manager; the window's zoom view geometry is refreshed
// either way.
void CSystemCommandAccess::SetFieldOfView(float horizontal, float vertical) {
    if (m_zoom)
        m_zoom->SetFieldOfView(horizontal, vertical);
    m_window.UpdateZoomViewGeometry();
}

std::vector<std::pair<int, int>> CSystemCommandAccess::GetVideoSizes() {
    std::vector<std::pair<int, int>> sizes;
    for (const auto& size : m_window.GetVideoSizes())
        sizes.emplace_back(size.m_displayWidth, size.m_displayHeight);
    return sizes;
}

int CSystemCommandAccess::FindVideoSize(int width, int height) {
    return m_window.FindVideoSize(width, height);
}

int CSystemCommandAccess::SetVideoSize(int index) {
    return m_window.SetVideoSize(index);
}

BOOL CSystemCommandAccess::HasCameraProps() {
    return m_window.HeadFeatures().HasCameraProps();
}

void CSystemCommandAccess::SFCSetFullAuto(int on) {
    m_window.Features().SFCSetFullAuto(on);
}

std::string CSystemCommandAccess::GetSelectedAddress() {
    return m_window.GetSelectedAddress();
}

void CSystemCommandAccess::SetSelectedAddress(const std::string& address) {
    m_window.SetSelectedAddress(address);
}

void CSystemCommandAccess::GetLocalIP(std::string& out, int all) {
    m_window.GetLocalIP(out, all);
}

void CSystemCommandAccess::SetReportedAddresses(const std::string& seen, const std::string& real) {
    m_window.SetReportedAddresses(seen, real);
}

BOOL CSystemCommandAccess::GetPanelAutostart(std::string& text) {
    return m_window.GetPanelAutostart(text);
}

BOOL CSystemCommandAccess::SetPanelAutostart(BOOL enable, const std::string& mode) {
    return m_window.SetPanelAutostart(enable, mode);
}

BOOL CSystemCommandAccess::GetAutoLogon() {
    return m_window.GetAutoLogon();
}

BOOL CSystemCommandAccess::SetAutoLogon(BOOL on, const std::string& user, const std::string& password) {
    return m_window.SetAutoLogon(on, user, password);
}

SystemFacts CSystemCommandAccess::GetSystemFacts() {
    SystemFacts facts;
    facts.deviceName = m_settings.GetString("VideoDriver\\DeviceName");
    BYTE red = 0, green = 0, blue = 0;
    // The colour centre is stored as HSV settings: hue is narrowed to 16 bits and saturation and
    // value to one byte each before conversion, so larger stored values are truncated.
    CTransparentWnd::HsvToRgb(static_cast<std::int16_t>(m_settings.GetDWord("TD\\Hcenter_R")),
                              static_cast<BYTE>(m_settings.GetDWord("TD\\Scenter_R")),
                              static_cast<BYTE>(m_settings.GetDWord("TD\\Vcenter_R")), &red, &green, &blue);
    facts.red = red, facts.green = green, facts.blue = blue;
    facts.headVersion = "no";
    // Only head model 1 reports a version; any other model, or no zoom manager, leaves the text
    // "no".
    if (m_zoom && m_zoom->GetHeadModel() == 1)
        facts.headVersion = m_zoom->GetHeadVersion();
    m_window.GetWindowsVersionName(facts.osText);

    const CSystemManage system(m_window.GetSystemRoot());
    unsigned long long total = 0, available = 0;
    if (system.GetMemory(total, available) && total > 0) {
        facts.memoryKB = total;
        // Memory load is the percentage in use, and available is clamped to total so the
        // subtraction cannot wrap. For example, total 8000000 and available 2000000 gives 75. The
        // total > 0 test above keeps this from dividing by zero.
        facts.memoryLoad = static_cast<int>((total - std::min(available, total)) * 100 / total);
    }
    int depth = 0, width = 0, height = 0;
    if (system.GetGraphicSetting(depth, width, height))
        facts.colourDepth = depth;

    // The drive of the program's data: its file system's key byte as the drive letter.
    const std::string root = platform::DataRoot();
    bool needsPair = false;
    // A zero key leaves diskText empty; needsPair is filled in but not used here.
    const BYTE key = platform::DriveKey(root, needsPair);
    std::uint64_t freeBytes = 0, totalBytes = 0;
    if (key != 0 && platform::DriveSpace(root, freeBytes, totalBytes)) {
        char text[96];
        // Byte counts are shown as whole mebibytes: 5368709120 free bytes prints as 5120M.
        std::snprintf(text, sizeof text, "%c: %lluM free / %lluM", std::toupper(key),
                      static_cast<unsigned long long>(freeBytes / 1024 / 1024),
                      static_cast<unsigned long long>(totalBytes / 1024 / 1024));
        facts.diskText = text;
    }
    CFileVersionInfo version;
    if (version.Create()) {
        char text[96];
        // The four version parts are printed from index 3 down: indices 3, 2 and 1 dotted, and
        // index 0 in parentheses.
        std::snprintf(text, sizeof text, "Lumivue Version %d.%d.%d (%d)", version.GetFileVersion(3),
                      version.GetFileVersion(2), version.GetFileVersion(1), version.GetFileVersion(0));
        facts.versionText = text;
    }
    return facts;
}

void CSystemCommandAccess::PostToMainWindow(const char* name, WPARAM wParam, LPARAM lParam) {
    // The name is resolved to its registered message id and posted, so this returns without
    // waiting for the window to handle it.
    platform::PostMessage(m_window.GetSafeHwnd(), RegMsg(name), wParam, lParam);
}

// Only sleeps the calling thread without pumping messages, so the UI thread stays blocked for the
// whole ms.
void CSystemCommandAccess::WaitOnUiThread(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The window's own upload, used by FtpPublisher only while SetPublisher has set no other
// publisher.
void CSystemCommandAccess::RunFtpUpload(const std::string& address, int port, const std::string& folder,
                                        int index, int renew) {
    m_window.RunFtpUpload(address, port, folder, index, renew);
}
