// The HTTP server and the command socket of the main window, the port probe and the addresses.
#include "camera/TransparentWnd.h"

#include "camera/CameraCommandHandlers.h"
#include "camera/CameraHttpHandlers.h"
#include "camera/LiveImages.h"
#include "camera/SettingsTable.h"
#include "common/Settings.h"
#include "common/SkeyraLog.h"
#include "platform/MessageBox.h"
#include "platform/Net.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/PHPSocketDoc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kLastPort = 65535;

} // namespace

BOOL IsPortInUse(const std::string& host, int port, int) {
    if (port <= 0 || port > kLastPort)
        return FALSE;
    auto address = platform::ResolveIPv4(host, kPortProbeWaitMs);
    if (!address)
        return FALSE;
    int fd = platform::TcpConnect(*address, static_cast<std::uint16_t>(port), kPortProbeWaitMs, false);
    if (fd < 0)
        return FALSE;
    platform::CloseSocket(fd);
    return TRUE;
}

void CTransparentWnd::StartServers() {
    if (!m_windowSettings.Settings())
        return;
    // Our own servers go first, so that the probes below see only other programs on the ports.
    if (m_phpDoc) {
        m_phpDoc->StopListening();
        m_phpDoc.reset();
        m_phpRunning = FALSE;
    }
    if (m_httpDoc) {
        m_httpDoc->StopListening();
        m_httpDoc.reset();
        m_httpRunning = FALSE;
    }

    const int httpPort = static_cast<int>(GetDWord("HttpSvr\\Port"));
    if (IsPortInUse(kLoopback, httpPort)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The port %d is already used by another process. Please choose a different HTTP port.",
                      httpPort);
        platform::MessageBox(0, text, "Error", MB_ICONEXCLAMATION);
        OpenSettings(RUNTIME_CLASS(CSettingsRemoteAccess), 0);
        return;
    }

    // Other cameras edit the same lists: a port is listed under the port mutex or not at all.
    auto listPort = [this](const char* setting, int port) {
        if (!ListUsedPort(*m_windowSettings.Settings(), setting, port))
            LogLine("The port mutex stayed taken: port " + std::to_string(port) + " is not listed in " +
                    setting + ".");
    };

    // The live images' folder, made when missing; the ring deletes and names its files there.
    std::error_code error;
    std::filesystem::create_directories(TempFolder(), error);
    m_liveImages->ImageRing().SetFolder(TempFolder());
    const auto boardSize = std::filesystem::file_size(GetWebRoot() + "/MessageBoard/messages.txt", error);
    m_messageBoardSize = error ? 0 : static_cast<int>(std::min<std::uintmax_t>(boardSize, 0x7FFFFFFF));

    auto http = std::make_unique<CHttpSvrDoc>(httpPort, *m_windowSettings.Settings(), m_httpHandlers);
    if (http->StartListening()) {
        m_httpDoc = std::move(http);
        m_httpRunning = TRUE;
        listPort("HttpSvr\\PortsUsed", httpPort);
    }

    // The command socket: the first free port from its setting on. A port that no one uses but
    // that cannot be listened on is tried kCommandSocketTries times; then the socket stays off.
    int port = static_cast<int>(GetDWord("PHPSocket\\Port"));
    if (m_localAddress.empty())
        GetLocalIP(m_localAddress, 0);
    m_onlineUsers.SetOwnAddress(m_localAddress);
    int tries = 0;
    int triedPort = -1;
    for (;;) {
        while (port < kLastPort && IsPortInUse(kLoopback, port))
            ++port;
        SetDWord("PHPSocket\\Port", static_cast<DWORD>(port));
        if (port != triedPort) {
            triedPort = port;
            tries = 0;
        }
        auto php = std::make_unique<CPHPSocketDoc>(port, m_commandHandlers);
        if (php->StartListening()) {
            m_phpDoc = std::move(php);
            m_phpRunning = TRUE;
            listPort("PHPSocket\\PortsUsed", port);
            break;
        }
        if (++tries >= kCommandSocketTries) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "The command socket cannot listen on port %d (%d tries); it stays off until the "
                          "servers are started again.",
                          port, tries);
            LogLine(line);
            std::fprintf(stderr, "%s\n", line);
            break;
        }
    }

    SendPortToParent();
}
