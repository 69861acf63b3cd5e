/*
 * Serves the system, network, start-up and capture-size codes of the command socket. Handle checks
 * the code against its list, reads the user and address common to all codes, reads any further
 * fields and writes one "Succ=TRUE"/"Succ=FALSE" reply. Each PHP method first passes
 * BeginGroupRequest, then reads or changes state through the main-window interface: facts,
 * addresses, settings paths, start-up and logon switches, capture sizes, or a posted window
 * message.
 */
#include "remote/SystemCommands.h"

#include "common/Helpers.h"
#include "common/Settings.h"
#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/SystemCommandWindow.h"
#include "webserver/PHPRequestSocket.h"

#include <algorithm>
#include <cstdio>

namespace {

// The next field: the text up to the next 0x01. A last field that comes without its 0x01 reads as
// empty, as every field of the command socket does.
std::string Field(CPHPRequestSocket& socket) {
    std::string field;
    socket.GetField(field);
    return field;
}

std::string Trimmed(CPHPRequestSocket& socket) {
    return TrimBlanks(Field(socket));
}

constexpr const char* kNoInternet = "not found/no internet";
constexpr int kFirstPort = 8080;
constexpr int kLastPort = 65535;

} // namespace

bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    std::size_t at = 0;
    while (parts < 4) {
        std::size_t digits = 0;
        int value = 0;
        // Reading stops after 4 digits so that a long run is turned down as a 4-digit part instead
        // of overflowing value.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        if (++parts < 4) {
            if (at >= text.size() || text[at] != '.')
                return false;
            ++at;
        }
    }
    return at == text.size();
}

bool CSystemCommands::Handle(const PHPCommand& command, CPHPRequestSocket& socket) {
    const std::string entry = command.entry;
    static const char* const kCodes[] = {"BG", "GU", "PI", "pi", "GD", "SD", "sd", "Gd",
                                         "Sd", "Sr", "GZ", "SZ", "CC", "CD", "NF"};
    bool known = false;
    for (const char* code : kCodes)
        known = known || entry == code;
    if (!known)
        return false;
    const BOOL console = socket.IsConsoleChannel();
    const std::string user = Trimmed(socket);
    const std::string address = Trimmed(socket);
    std::string reply;
    BOOL ok = FALSE;
    if (entry == "BG") {
        ok = PHPGetSystemInfo(user, address, console, reply);
    } else if (entry == "GU") {
        ok = PHPGetPublicUrl(user, address, console, reply);
    } else if (entry == "PI") {
        // "PI" sends one more field, which is read and not used.
        Field(socket);
        ok = PHPGetNetworkInfo(user, address, console, reply);
    } else if (entry == "pi") {
        const std::string newAddress = Field(socket);
        const int newPort = AtoiSigned(Field(socket));
        ok = PHPSetNetworkAddress(user, address, console, newAddress, newPort);
    } else if (entry == "GD") {
        ok = PHPGetPanelAutostart(user, address, console, reply);
    } else if (entry == "SD") {
        ok = PHPTogglePanelAutostart(user, address, console, Field(socket));
    } else if (entry == "sd") {
        ok = PHPEnablePanelAutostart(user, address, console, Field(socket));
    } else if (entry == "Gd") {
        ok = PHPGetAutoLogon(user, address, console, reply);
    } else if (entry == "Sd") {
        const std::string logonUser = Field(socket);
        std::string password = Field(socket);
        ok = PHPToggleAutoLogon(user, address, console, logonUser, password);
        // The password copy is blanked after use so that it does not stay in freed memory.
        std::fill(password.begin(), password.end(), '\0');
    } else if (entry == "Sr") {
        // "Sr" sends two fields, which are read and not used.
        Field(socket);
        Field(socket);
        ok = PHPToggleAutoReboot(user, address, console);
    } else if (entry == "GZ") {
        ok = PHPGetVideoSize(user, address, console, reply);
    } else if (entry == "SZ") {
        ok = PHPSetVideoSize(user, address, console, Field(socket));
    } else if (entry == "CC") {
        ok = PHPChangeCamera(user, address, console);
    } else if (entry == "CD") {
        ok = PHPChangeHead(user, address, console);
    } else if (entry == "NF") {
        ok = PHPOnlineClicked(user, address, console);
    }
    socket.GetText() = ok ? "Succ=TRUE" + reply + "\n" : "Succ=FALSE\n";
    return true;
}

BOOL CSystemCommands::PHPGetSystemInfo(const std::string& user, const std::string& address, BOOL console,
                                       std::string& reply) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    const SystemFacts facts = m_window.GetSystemFacts();
    // 160 bytes holds each formatted piece; snprintf cuts a longer one instead of overrunning.
    char text[160];
    reply = "&Camera=" + facts.deviceName + "&Mode=WDM Mode";
    std::snprintf(text, sizeof text, "&Color=RGB(%d,%d,%d)", facts.red, facts.green, facts.blue);
    reply += text;
    reply += "&Velk=" + facts.headVersion;
    reply += "&OS=" + facts.osText;
    const unsigned long long kb = facts.memoryKB;
    // An OS text containing "98" gets "*" for the free share.
    if (facts.osText.find("98") != std::string::npos)
        std::snprintf(text, sizeof text, "&Memory=* free / %llu KB", kb);
    else
        std::snprintf(text, sizeof text, "&Memory=%d%c free / %llu KB", 100 - facts.memoryLoad, '%', kb);
    reply += text;
    std::snprintf(text, sizeof text, "&SysColor=%d bits", facts.colourDepth);
    reply += text;
    reply += "&Disk=" + facts.diskText;
    reply += "&Version=" + facts.versionText;
    reply += "&UserName=";
    std::string params;
    m_window.GetSettingsReply("current", params);
    std::string joined;
    // Each '&' of the settings reply becomes "||", so the whole text stays one "Params" value:
    // "&a=1&b=2" becomes "||a=1||b=2".
    for (char c : params)
        joined += c == '&' ? std::string("||") : std::string(1, c);
    reply += "&Params=" + joined;
    m_window.GetOnlineUsers().Touch(user, address, console, FALSE);
    return TRUE;
}

BOOL CSystemCommands::PHPGetPublicUrl(const std::string& user, const std::string& address, BOOL console,
                                      std::string& reply) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    const std::string selected = m_window.GetSelectedAddress();
    // Without a chosen address the code fails, so no URL is built.
    if (selected.empty())
        return FALSE;
    const int port = static_cast<int>(m_window.GetSettingsRoot().GetDWord("HttpSvr\\Port"));
    reply = "&url=http://" + selected + (port == 80 ? "/" : ":" + std::to_string(port) + "/");
    return TRUE;
}

BOOL CSystemCommands::PHPGetNetworkInfo(const std::string& user, const std::string& address, BOOL console,
                                        std::string& reply) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    std::string selected = m_window.GetSelectedAddress();
    // The first time, the first local address (GetLocalIP with 0) is chosen and kept as the
    // selected address.
    if (selected.empty()) {
        m_window.GetLocalIP(selected, 0);
        m_window.SetSelectedAddress(selected);
    }
    std::string list;
    m_window.GetLocalIP(list, 1);
    // Both reported addresses are always set to the no-internet text, matching the fixed fields at
    // the end of the reply.
    m_window.SetReportedAddresses(kNoInternet, kNoInternet);
    const std::string port =
        std::to_string(static_cast<int>(m_window.GetSettingsRoot().GetDWord("HttpSvr\\Port")));
    // The current port is sent both as "port" and as "newPort"; FirstPort and LastPort give 8080
    // and 65535.
    reply = "&port=" + port + "&selectedIP=" + selected + "&IPList=" + list + "&newPort=" + port +
            "&FirstPort=" + std::to_string(kFirstPort) + "&LastPort=" + std::to_string(kLastPort) +
            "&RealIP=&RealIPCanBeUsed=no&NoInternet=yes";
    m_window.GetOnlineUsers().Touch(user, address, console, FALSE);
    return TRUE;
}

BOOL CSystemCommands::PHPSetNetworkAddress(const std::string& user, const std::string& address, BOOL console,
                                           const std::string& newAddress, int newPort) {
    // The address and port are checked before the session. A bad value fails without touching
    // anything; the port must be 1 to 65535.
    if (!IsDottedIPv4(newAddress) || newPort < 1 || newPort > kLastPort)
        return FALSE;
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    CSettings& settings = m_window.GetSettingsRoot();
    // The address, the stored IP and the uploads change only when the address differs from the
    // selected one. The port is written in every case.
    if (newAddress != m_window.GetSelectedAddress()) {
        m_window.SetSelectedAddress(newAddress);
        if (COption* option = settings.FindOption("HttpSvr\\IP"))
            option->SetString(newAddress);
        // This is the port stored before this call, since the new port is written only after the
        // uploads.
        const int port = static_cast<int>(settings.GetDWord("HttpSvr\\Port"));
        // The web root's "temp" folder, in this system's separators.
        std::string folder = settings.GetString("HttpSvr\\Home");
        // Backslashes become '/' and trailing slashes are dropped before "/temp/" is added:
        // "C:\web\" becomes "C:/web/temp/".
        std::replace(folder.begin(), folder.end(), '\\', '/');
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        folder += "/temp/";
        // Ten uploads run, indexes 0 to 9, each with renew set.
        for (int index = 0; index < 10; ++index)
            m_window.FtpPublisher().RunFtpUpload(newAddress, port, folder, index, TRUE);
    }
    if (COption* option = settings.FindOption("HttpSvr\\Port"))
        option->SetDWord(static_cast<DWORD>(newPort));
    return TRUE;
}

BOOL CSystemCommands::PHPGetPanelAutostart(const std::string& user, const std::string& address, BOOL console,
                                           std::string& reply) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    std::string text;
    // Start-up on gives "&Startup=yes" followed by the window's text; off gives "&Startup=no".
    reply = m_window.GetPanelAutostart(text) ? "&Startup=yes" + text : "&Startup=no";
    return TRUE;
}

BOOL CSystemCommands::PHPTogglePanelAutostart(const std::string& user, const std::string& address,
                                              BOOL console, const std::string& arguments) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    std::string text;
    const BOOL on = m_window.GetPanelAutostart(text);
    // The switch is set to the opposite of what it reads now, using the arguments sent with the
    // code. The code's result is the window's answer.
    return m_window.SetPanelAutostart(on ? FALSE : TRUE, arguments);
}

BOOL CSystemCommands::PHPEnablePanelAutostart(const std::string& user, const std::string& address,
                                              BOOL console, const std::string& arguments) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    // Unlike "SD", this always switches start-up on.
    return m_window.SetPanelAutostart(TRUE, arguments);
}

BOOL CSystemCommands::PHPGetAutoLogon(const std::string& user, const std::string& address, BOOL console,
                                      std::string& reply) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    // Both switches come in one reply, such as "&AutoLogon=no&AutoReboot=yes"; any nonzero reboot
    // value reads as "yes".
    reply = std::string("&AutoLogon=") + (m_window.GetAutoLogon() ? "yes" : "no") +
            "&AutoReboot=" + (m_window.GetSettingsRoot().GetDWord("Management\\AutoReboot") ? "yes" : "no");
    return TRUE;
}

BOOL CSystemCommands::PHPToggleAutoLogon(const std::string& user, const std::string& address, BOOL console,
                                         const std::string& logonUser, const std::string& logonPassword) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    // The logon switch is flipped, and the user and password sent with the code are passed on.
    return m_window.SetAutoLogon(m_window.GetAutoLogon() ? FALSE : TRUE, logonUser, logonPassword);
}

BOOL CSystemCommands::PHPToggleAutoReboot(const std::string& user, const std::string& address, BOOL console) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    if (COption* option = m_window.GetSettingsRoot().FindOption("Management\\AutoReboot"))
        option->SetDWord(option->GetDWord() == 0 ? 1 : 0);
    return TRUE;
}

BOOL CSystemCommands::PHPGetVideoSize(const std::string& user, const std::string& address, BOOL console,
                                      std::string& reply) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    CSettings& settings = m_window.GetSettingsRoot();
    // The current resolution is looked up in the size list to give its index, followed by every
    // supported size as "WxH" in the device's order.
    const int index = m_window.FindVideoSize(static_cast<int>(settings.GetDWord("VideoDriver\\ResolutionX")),
                                             static_cast<int>(settings.GetDWord("VideoDriver\\ResolutionY")));
    reply = "&VideoSize=" + std::to_string(index);
    for (const auto& [width, height] : m_window.GetVideoSizes())
        reply += "&SupportedSize[]=" + std::to_string(width) + "x" + std::to_string(height);
    reply += m_window.HasCameraProps() ? "&AutoColor=yes" : "&AutoColor=no";
    return TRUE;
}

BOOL CSystemCommands::PHPSetVideoSize(const std::string& user, const std::string& address, BOOL console,
                                      const std::string& sizeIndex) {
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    const int v = AtoiSigned(sizeIndex);
    // Value 100 is not a size: it turns full auto on, waits on the UI thread and turns it off
    // again.
    if (v == 100) {
        // Lets the camera adjust itself once.
        m_window.SFCSetFullAuto(1);
        m_window.WaitOnUiThread(kFullAutoMs);
        m_window.SFCSetFullAuto(0);
    } else {
        const int n = static_cast<int>(m_window.GetVideoSizes().size());
        // -1 is passed through as well as the valid indexes. Any other value changes nothing, yet
        // the code still succeeds and touches the session.
        if (v == -1 || (v >= 0 && v < n))
            m_window.SetVideoSize(v);
    }
    m_window.GetOnlineUsers().Touch(user, address, console, FALSE);
    return TRUE;
}

BOOL CSystemCommands::PHPChangeCamera(const std::string& user, const std::string& address, BOOL console) {
    return PHPPostToWindow(user, address, console, "CHANGE_CAMERA", 0, 0);
}

BOOL CSystemCommands::PHPChangeHead(const std::string& user, const std::string& address, BOOL console) {
    return PHPPostToWindow(user, address, console, "CHANGE_VELK", 0, 0);
}

BOOL CSystemCommands::PHPOnlineClicked(const std::string& user, const std::string& address, BOOL console) {
    // Unlike the other posts, this one sends 1 for both message parameters.
    return PHPPostToWindow(user, address, console, "ONLINE_CLICKED", 1, 1);
}

BOOL CSystemCommands::PHPPostToWindow(const std::string& user, const std::string& address, BOOL console,
                                      const char* message, WPARAM wParam, LPARAM lParam) {
    // The message is posted only for an admitted session; the call does not wait for the window to
    // handle it.
    if (!BeginGroupRequest(m_window, user, address, console))
        return FALSE;
    m_window.PostToMainWindow(message, wParam, lParam);
    return TRUE;
}
