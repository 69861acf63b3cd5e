#include "camera/Servers.h"

#include "camera/RemoteHeadAccess.h"
#include "camera/SettingsTable.h"
#include "camera/SystemCommandAccess.h"
#include "camera/WindowSettings.h"
#include "common/Precondition.h"
#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "platform/Net.h"
#include "remote/HeadCommands.h"
#include "remote/HeadControl.h"
#include "remote/RemoteCommands.h"
#include "remote/SettingsCommands.h"
#include "remote/SystemCommands.h"
#include "webserver/HttpHandlers.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/PHPBridge.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPSocketDoc.h"
#include "webserver/RequestSocket.h"
#include "webserver/ServerBounds.h"

#include <cstdio>
#include <netinet/in.h>

namespace {

constexpr const char* kServersLoopback = "127.0.0.1";
constexpr int kServersLastPort = 65535;

} // namespace

BOOL IsPortInUse(const std::string& host, int port, int) {
    if (port <= 0 || port > kServersLastPort)
        return FALSE;
    // Another program may hold the port without answering on host: a socket bound to it that does
    // not listen, or a listener on another local address only. The servers could not listen there
    // either, so the probe asks what they do: a bind on every IPv4 address, let go at once.
    if (!platform::TcpCanBind(htonl(INADDR_ANY), static_cast<std::uint16_t>(port)))
        return TRUE;
    auto address = platform::ResolveIPv4(host, kPortProbeWaitMs);
    if (!address)
        return FALSE;
    int fd = platform::TcpConnect(*address, static_cast<std::uint16_t>(port), kPortProbeWaitMs, false);
    if (fd < 0)
        return FALSE;
    platform::CloseSocket(fd);
    return TRUE;
}

CServers::CServers(const CWindowSettings& settings, Parts parts, Window window)
    : m_settings(settings), m_window(std::move(window)),
      m_remoteCommands(std::make_unique<CRemoteCommands>(*parts.remoteWindow)),
      m_systemAccess(std::move(parts.systemAccess)),
      m_settingsCommands(std::make_unique<CSettingsCommands>(*m_systemAccess)),
      m_systemCommands(std::make_unique<CSystemCommands>(*m_systemAccess)),
      m_commandHandlers(std::move(parts.commandHandlers)), m_remoteHead(std::move(parts.remoteHead)),
      m_headControl(std::make_unique<CHeadControl>(*m_remoteHead)),
      m_headCommands(std::make_unique<CHeadCommands>(*m_remoteHead, *m_headControl)),
      m_httpHandlers(std::move(parts.httpHandlers)) {}

CServers::~CServers() {
    CORVANTA_PRECONDITION(m_stopped, "the servers were stopped before they went");
}

bool CServers::StartServers() {
    if (!m_settings.Settings())
        return false;
    const bool first = !m_started;
    m_started = true;
    // Lines of the log that the program's console shows too.
    auto say = [this](const char* line) {
        m_window.log(line);
        std::fprintf(stderr, "%s\n", line);
    };

    // A move to another port: the old servers serve until the new HTTP server listens, and stay
    // where they are when it cannot. Otherwise our own servers go first, so that the probes below
    // see only other programs on the ports.
    const int httpPort = GetHttpPort();
    const bool moving = m_httpDoc && m_httpDoc->GetPort() != httpPort;
    if (!moving)
        StopListeners();
    // A server that the descriptor limit leaves no connection (ServerBounds.h) stays off, said
    // plainly, instead of listening without ever serving.
    const ServerBounds bounds = CurrentServerBounds();
    auto sayNoRoom = [&](const char* server) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "%s is off: the descriptor limit (%lld) leaves it no room; it stays off until the "
                      "servers are started again.",
                      server, CurrentDescriptorLimit());
        say(line);
    };
    std::unique_ptr<CHttpSvrDoc> http;
    if (bounds.httpConnections > 0 && !IsPortInUse(kServersLoopback, httpPort)) {
        m_window.prepareWebRoot();
        http = std::make_unique<CHttpSvrDoc>(httpPort, *m_settings.Settings(), m_httpHandlers);
        if (!http->StartListening())
            http.reset();
    }
    if (!http) {
        char line[200];
        if (moving) {
            // The settings say where the servers listen; the panel keeps the ports it was told.
            const int kept = m_httpDoc->GetPort();
            m_settings.SetDWord("HttpSvr\\Port", static_cast<DWORD>(kept));
            if (m_phpDoc)
                m_settings.SetDWord("PHPSocket\\Port", static_cast<DWORD>(m_phpDoc->GetPort()));
            std::snprintf(line, sizeof line, "The web server cannot listen on port %d; it stays on port %d.",
                          httpPort, kept);
            say(line);
            return false;
        }
        if (bounds.httpConnections == 0) {
            sayNoRoom("The web server");
            return false;
        }
        std::snprintf(line, sizeof line,
                      "The web server cannot listen on port %d; it stays off until the servers are started "
                      "again.",
                      httpPort);
        say(line);
        if (first) {
            char text[160];
            std::snprintf(
                text, sizeof text,
                "The port %d is already used by another process. Please choose a different HTTP port.",
                httpPort);
            platform::MessageBox(0, text, "Error", MB_ICONEXCLAMATION);
            m_window.openRemoteAccessPage();
        }
        return false;
    }
    if (moving)
        StopListeners();

    // Other cameras edit the same lists: a port is listed under the port mutex or not at all.
    auto listPort = [this](const char* setting, int port) {
        if (!ListUsedPort(*m_settings.Settings(), setting, port))
            m_window.log("The port mutex stayed taken: port " + std::to_string(port) + " is not listed in " +
                         setting + ".");
    };

    m_httpDoc = std::move(http);
    m_httpRunning = TRUE;
    listPort("HttpSvr\\PortsUsed", httpPort);

    // The command socket: the first free port from its setting on. A port that no one uses but
    // that cannot be listened on is tried kCommandSocketTries times; then the socket stays off.
    int port = static_cast<int>(m_settings.GetDWord("PHPSocket\\Port"));
    m_window.noteOwnAddress();
    int tries = 0;
    int triedPort = -1;
    if (bounds.commandConnections == 0)
        sayNoRoom("The command socket");
    while (bounds.commandConnections > 0) { // ends with the socket listening or given up
        while (port < kServersLastPort && IsPortInUse(kServersLoopback, port))
            ++port;
        m_settings.SetDWord("PHPSocket\\Port", static_cast<DWORD>(port));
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
            say(line);
            break;
        }
    }

    m_window.sendPortToParent();
    return true;
}

void CServers::StopListeners() {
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
}

void CServers::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_phpRunning && m_phpDoc) {
        m_phpDoc->StopListening();
        m_phpRunning = FALSE;
    }
    if (m_httpRunning && m_httpDoc) {
        m_httpDoc->StopListening();
        m_httpRunning = FALSE;
    }
    // No page starts from now on; running ones end (TERM, KILL after 1 s) and their connections close.
    ThePHPBridge().Shutdown([](std::uint64_t socketId) {
        if (CRequestSocket* socket = CRequestSocket::FromId(socketId))
            socket->Release();
    });
}

int CServers::GetHttpPort() const {
    return static_cast<int>(m_settings.GetDWord("HttpSvr\\Port"));
}

void CServers::GetPHPSocketPortText(std::string& out) const {
    out = std::to_string(static_cast<int>(m_settings.GetDWord("PHPSocket\\Port")));
}

bool CServers::IsHttpListeningOn(int port) const {
    return m_httpDoc && m_httpDoc->GetPort() == port;
}
