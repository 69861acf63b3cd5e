#pragma once
// CHttpSvrDoc: the HTTP server of one camera: its port, host name and web root, and the listening
// socket while it listens. Accepted connections serve themselves and end by themselves: they share
// the document's root, host name, port and handlers, so they outlive StopListening and the
// document's deletion. Everything runs on the thread that made the document, on its Qt event loop.

#include "platform/WinTypes.h"

#include <memory>
#include <string>

class CHttpHandlers;
class QObject;
class CListenSocket;
class CSettings;

// What a connection needs of its server for its whole life.
struct HttpSvrShared {
    std::string root;     // "HttpSvr\Home" as configured
    std::string hostName; // for absolute URLs in redirects
    int port = 0;
    std::shared_ptr<CHttpHandlers> handlers;
    // The root's real path, found on the first request that needs it (the server's thread), so that
    // every file request does not resolve it again.
    mutable std::string realRoot;
    // Lives on the server's thread: page runs post their end (CGIDONE) to it.
    std::shared_ptr<QObject> relay;
};

class CHttpSvrDoc {
public:
    static constexpr int kBacklog = 5;

    // Reads the web root from "HttpSvr\Home" of the settings and finds the host name; does not
    // listen yet. Without handlers every handler answers nothing. Port 0 lets the system choose a
    // free port when listening starts (GetPort then tells which).
    CHttpSvrDoc(int port, CSettings& settings, std::shared_ptr<CHttpHandlers> handlers = nullptr);
    ~CHttpSvrDoc();
    CHttpSvrDoc(const CHttpSvrDoc&) = delete;
    CHttpSvrDoc& operator=(const CHttpSvrDoc&) = delete;

    // Listens on the port on every local IPv4 address with a backlog of 5, after closing an
    // earlier listening socket, and bounds the connections by the descriptor limit as it is now
    // (ServerBounds.h). FALSE when the port cannot be bound or listened on.
    BOOL StartListening();
    // Closes the listening socket; harmless when there is none. Connections go on.
    void StopListening();
    bool IsListening() const { return m_listen != nullptr; }

    int GetPort() const { return m_shared->port; }
    const std::string& GetRoot() const { return m_shared->root; }
    const std::string& GetHostName() const { return m_shared->hostName; }
    std::shared_ptr<const HttpSvrShared> GetShared() const { return m_shared; }

private:
    std::shared_ptr<HttpSvrShared> m_shared;
    std::unique_ptr<CListenSocket> m_listen;
};
