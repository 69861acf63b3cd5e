// The main window's addresses and public directory listing (CNetworkPresence, NetworkPresence.h),
// the panel's start at logon, the automatic logon values and the operating system's name.
#include "camera/TransparentWnd.h"

#include "camera/Addresses.h"
#include "camera/PanelAutostart.h"
#include "camera/RegisteredMessages.h"
#include "camera/SystemCommandAccess.h"
#include "common/Settings.h"
#include "outside/mechora/SystemManage.h"
#include "platform/DataRoot.h"
#include "platform/Net.h"
#include "platform/Registry.h"
#include "platform/VersionResource.h"
#include "remote/DirectoryClient.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// The Run value that GetPanelAutostart and SetPanelAutostart read and write under the local
// machine root.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Gridvue";
// Only the NT key: the Windows 4 branch (with its "Real Mode Net" value) has no meaning here.
constexpr const char* kWinlogonKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
// A value read back that is longer than this is cut to this many characters before it is compared.
constexpr std::size_t kMaxRunText = 259;

// Only REG_SZ values count, cut at the first NUL, so a stored "abc\0" gives "abc". A missing value
// or another type returns false and leaves text untouched.
bool ReadText(const platform::CRegKey& key, const char* name, std::string& text) {
    DWORD type = 0;
    std::string data;
    if (key.QueryValue(name, type, data) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    text = data.substr(0, data.find('\0'));
    return true;
}

// The terminating NUL is counted in the written size, so an empty text writes one byte.
bool WriteText(platform::CRegKey& key, const char* name, const std::string& text) {
    const std::string data = text + '\0';
    return key.SetValue(name, REG_SZ, data.data(), data.size()) == ERROR_SUCCESS;
}

// Compares byte by byte after tolower; the unsigned char casts keep negative chars out of tolower,
// and texts of different lengths are unequal at once.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// ---- addresses and the public directory (CNetworkPresence)

int CTransparentWnd::GetLocalIP(std::string& out, int all) {
    // These address and listing methods hand their arguments to m_presence and return its result
    // unchanged.
    return m_presence->GetLocalIP(out, all);
}

int CTransparentWnd::GetStoredIP(std::string& out) {
    return m_presence->GetStoredIP(out);
}

BOOL CTransparentWnd::IsSameSubnet24(const std::string& a, const std::string& b) {
    // The :: reaches the free function, which the member of the same name would otherwise hide.
    return ::IsSameSubnet24(a, b) ? TRUE : FALSE;
}

void CTransparentWnd::GetReportedAddresses(std::string& seen, std::string& real) {
    m_presence->GetReportedAddresses(seen, real);
}

void CTransparentWnd::SetReportedAddresses(const std::string& seen, const std::string& real) {
    m_presence->SetReportedAddresses(seen, real);
}

MakerEndpoint CTransparentWnd::DirectoryHost() const {
    return m_presence->DirectoryHost();
}

BOOL CTransparentWnd::CheckPublicListing(const std::function<bool()>& cancelled) {
    return m_presence->CheckPublicListing(cancelled);
}

int CTransparentWnd::EnableOnlineListing(int on) {
    return m_presence->EnableOnlineListing(on);
}

BOOL CTransparentWnd::SaveUserInfo(int saveInfo, int listed, int refresh) {
    return m_presence->SaveUserInfo(saveInfo, listed, refresh);
}

int CTransparentWnd::GetExternalIP(std::string& out) {
    return m_presence->GetExternalIP(out);
}

// ---- the panel's start and the automatic logon

std::string CTransparentWnd::GetProgramFolder() const {
    // A set folder wins and is given a trailing slash, so "/opt/gv" gives "/opt/gv/". Otherwise
    // the executable's path is kept up to its last '/'. A path without '/' makes rfind return
    // npos, npos + 1 wraps to 0, and the folder comes back empty.
    if (!m_programFolder.empty())
        return m_programFolder.back() == '/' ? m_programFolder : m_programFolder + "/";
    const std::string path = platform::CurrentExecutablePath();
    return path.substr(0, path.rfind('/') + 1);
}

// Reads the value without creating the key. With the folder "/opt/gv/", "/OPT/GV/gridvue" gives
// "&Minimized=no" and "/opt/gv/gridvue -h" gives "&Minimized=yes". Any other value returns FALSE
// with text untouched.
BOOL CTransparentWnd::GetPanelAutostart(std::string& text) {
    platform::CRegKey key;
    std::string value;
    if (key.Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_READ) != ERROR_SUCCESS || !ReadText(key, kRunValue, value))
        return FALSE;
    value.resize(std::min(value.size(), kMaxRunText));
    const std::string normal = GetProgramFolder() + "gridvue";
    if (EqualIgnoringCase(value, normal)) {
        text = "&Minimized=no";
        return TRUE;
    }
    if (EqualIgnoringCase(value, normal + " -h")) {
        text = "&Minimized=yes";
        return TRUE;
    }
    return FALSE;
}

// Create opens the key or makes it. Disabling writes an empty value rather than deleting it. The
// start is minimised unless mode contains "normally", matched case-sensitively.
BOOL CTransparentWnd::SetPanelAutostart(BOOL enable, const std::string& mode) {
    platform::CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kRunKey) != ERROR_SUCCESS)
        return FALSE;
    std::string before;
    const bool hadValue = ReadText(key, kRunValue, before);
    const bool minimised = mode.find("normally") == std::string::npos;
    const std::string text =
        enable ? GetProgramFolder() + "gridvue" + (minimised ? " -h" : "") : std::string();
    if (!WriteText(key, kRunValue, text))
        return FALSE;
    // The session's own autostart entry goes with the value: both or neither.
    const bool entry = enable ? WriteAutostartEntry(platform::DataRoot(), GetProgramFolder(), minimised)
                              : RemoveAutostartEntry(platform::DataRoot());
    if (!entry) {
        // The earlier value is written back, or the value is deleted when there was none; the
        // results of these restoring calls are not checked.
        if (hadValue)
            WriteText(key, kRunValue, before);
        else
            key.DeleteValue(kRunValue);
        return FALSE;
    }
    return TRUE;
}

// TRUE only with a non-empty user name and an AutoAdminLogon that is non-empty and not "0", so "1"
// counts and so does any other text.
BOOL CTransparentWnd::GetAutoLogon() {
    platform::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kWinlogonKey, KEY_READ) != ERROR_SUCCESS)
        return FALSE;
    std::string user, on;
    if (!ReadText(key, "DefaultUserName", user) || user.empty())
        return FALSE;
    if (!ReadText(key, "AutoAdminLogon", on) || on.empty() || on == "0")
        return FALSE;
    return TRUE;
}

BOOL CTransparentWnd::SetAutoLogon(BOOL on, const std::string& user, const std::string& password) {
    // The password is never stored: a logon without one is what this machine can be given, and
    // "DefaultPassword" stays empty.
    (void)password;
    platform::CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kWinlogonKey) != ERROR_SUCCESS)
        return FALSE;
    // Switching off leaves DefaultUserName as it was; a failed write returns FALSE and keeps the
    // writes made before it.
    if (on && !WriteText(key, "DefaultUserName", user))
        return FALSE;
    if (!WriteText(key, "DefaultPassword", ""))
        return FALSE;
    return WriteText(key, "AutoAdminLogon", on ? "1" : "0") ? TRUE : FALSE;
}

// ---- the operating system

void CTransparentWnd::GetWindowsVersionName(std::string& text) {
    const CSystemManage system(m_systemRoot);
    int major = 0, minor = 0, patch = 0;
    system.GetKernelVersion(major, minor, patch);
    const std::string name = system.GetOsPrettyName();
    // Three ints with their separators fit in 48 bytes; kernel version 5.15.0 appends " 5.15.0" to
    // the pretty name.
    char version[48];
    std::snprintf(version, sizeof version, " %d.%d.%d", major, minor, patch);
    text = name + version;
}

void CTransparentWnd::SetFtpPublisher(IFtpPublisher* publisher) {
    // The publisher goes to the servers' system access.
    m_servers->SystemAccess().SetPublisher(publisher);
}
