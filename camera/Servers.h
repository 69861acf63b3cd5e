#pragma once
// CServers: the camera's HTTP server and command socket, and what answers on them: the two handler
// tables and the remote, settings, system and head command objects the command socket's table hands
// its codes to (with the settings and system codes' access and the remote head's access, which the
// window makes over itself). StartServers starts both listeners, or starts them again; Stop, which
// the window's Shutdown calls where the listeners always stopped, closes them and ends the page runs
// of the web server's bridge. The destructor checks that Stop ran.
//
// GUI thread only: the handlers run there. It starts no thread of its own (the page runs are the
// bridge's, webserver/PHPBridge.h).

#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <string>

class CHeadCommands;
class CHeadControl;
class CHttpHandlers;
class CHttpSvrDoc;
class CPHPCommandHandlers;
class CPHPSocketDoc;
class CRemoteCommands;
class CRemoteHeadAccess;
class CSettingsCommands;
class CSystemCommandAccess;
class CSystemCommands;
class CWindowSettings;
class IRemoteCommandWindow;

// TRUE when the port is in use: the servers could not bind it on every IPv4 address (another
// program holds it, listening or not, on any local address), or a TCP connection to host:port is
// answered. host is this machine. The third argument is not used. Waits at most kPortProbeWaitMs.
BOOL IsPortInUse(const std::string& host, int port, int unused = 0);
inline constexpr int kPortProbeWaitMs = 2000;

class CServers {
public:
    // The command socket tries one port at most this many times before it stays off.
    static constexpr int kCommandSocketTries = 3;

    // What the servers' start asks of the window it runs in, each at the time of use.
    struct Window {
        // The HTTP port is taken by another program: the settings sheet on the remote access page.
        std::function<void()> openRemoteAccessPage;
        // Before the HTTP server listens: the live images' folder and the message board's size.
        std::function<void()> prepareWebRoot;
        // Before the command socket listens: the published address (chosen when there is none yet),
        // which the online users table takes as the camera's own.
        std::function<void()> noteOwnAddress;
        // One line into the program's log.
        std::function<void(const std::string&)> log;
        // The ports to the panel's cell (code 3), at the end of every start.
        std::function<void()> sendPortToParent;
    };
    // The parts the window makes over its own side, which the servers own from then on.
    struct Parts {
        IRemoteCommandWindow* remoteWindow = nullptr;
        std::unique_ptr<CSystemCommandAccess> systemAccess;
        std::unique_ptr<CRemoteHeadAccess> remoteHead;
        std::shared_ptr<CPHPCommandHandlers> commandHandlers;
        std::shared_ptr<CHttpHandlers> httpHandlers;
    };

    CServers(const CWindowSettings& settings, Parts parts, Window window);
    ~CServers();
    CServers(const CServers&) = delete;
    CServers& operator=(const CServers&) = delete;

    // Starts or restarts the HTTP server and the command socket; true when the HTTP server listens
    // on "HttpSvr\Port". On its own port a restart closes our listeners first, so that the probes
    // see only other programs on the ports. The command socket takes the first free port from its
    // setting on, and the panel is told the ports.
    // A port the HTTP server cannot listen on is said in the log. On a move to another port the
    // servers then stay where they listen, and the two port settings are put back; at the first
    // start, the message box and the settings sheet on the remote access page, and no server. A
    // server that the descriptor limit leaves no connection (webserver/ServerBounds.h) stays off,
    // said in the log, with no message box.
    bool StartServers();
    // Stops both listeners; no page starts from now on and the running ones end (TERM, KILL after
    // 1 s) with their connections. Later calls do nothing.
    void Stop();

    // "HttpSvr\Port" as set.
    int GetHttpPort() const;
    // "PHPSocket\Port" as set, in decimal.
    void GetPHPSocketPortText(std::string& out) const;
    // The HTTP server listens, on that port.
    bool IsHttpListeningOn(int port) const;

    // The handlers of the remote codes and the message board they own.
    CRemoteCommands& GetRemoteCommands() { return *m_remoteCommands; }
    CSettingsCommands& GetSettingsCommands() { return *m_settingsCommands; }
    CSystemCommands& GetSystemCommands() { return *m_systemCommands; }
    // The command socket's head codes (tracking, guard tour, head parameters).
    CHeadCommands& GetHeadCommands() { return *m_headCommands; }
    // The remote head requests of the HTTP server.
    CHeadControl& GetHeadControl() { return *m_headControl; }
    CRemoteHeadAccess& RemoteHead() { return *m_remoteHead; }
    CSystemCommandAccess& SystemAccess() { return *m_systemAccess; }

private:
    // Closes both listeners.
    void StopListeners();

    const CWindowSettings& m_settings;
    const Window m_window;

    // Each command object is built on the access declared before it, and goes before it.
    std::unique_ptr<CRemoteCommands> m_remoteCommands;
    std::unique_ptr<CSystemCommandAccess> m_systemAccess;
    std::unique_ptr<CSettingsCommands> m_settingsCommands;
    std::unique_ptr<CSystemCommands> m_systemCommands;
    std::shared_ptr<CPHPCommandHandlers> m_commandHandlers;
    std::unique_ptr<CRemoteHeadAccess> m_remoteHead;
    std::unique_ptr<CHeadControl> m_headControl;
    std::unique_ptr<CHeadCommands> m_headCommands;
    std::shared_ptr<CHttpHandlers> m_httpHandlers;
    // The listeners go first, before the handlers they hand requests to.
    std::unique_ptr<CHttpSvrDoc> m_httpDoc;
    std::unique_ptr<CPHPSocketDoc> m_phpDoc;
    BOOL m_httpRunning = FALSE;
    BOOL m_phpRunning = FALSE;
    bool m_stopped = false;
    bool m_started = false;
};
