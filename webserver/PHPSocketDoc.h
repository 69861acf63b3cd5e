#pragma once
// CPHPSocketDoc: the command socket, through which the camera's pages query and command it. It
// listens on 127.0.0.1 only, so no other address of the machine reaches it, and serves a peer only
// when the peer's socket belongs to the camera's own user (platform/TcpPeer.h); any other peer is
// closed unanswered. One request per connection (CPHPRequestSocket).
//
// Accepted connections serve themselves and end by themselves: they share the document's handlers,
// so they outlive StopListening and the document. Everything runs on the thread that made the
// document, on its Qt event loop.

#include "platform/WinTypes.h"

#include <memory>

class CPHPCommandHandlers;
class CPHPListenSocket;

// What a connection needs of its server for its whole life.
struct PHPSocketShared {
    std::shared_ptr<CPHPCommandHandlers> handlers;
};

class CPHPSocketDoc {
public:
    static constexpr int kBacklog = 5;

    // Does not listen yet. Without handlers logins are refused and other codes answer
    // "Succ=FALSE\n". Port 0 lets the system choose a free port when listening starts (GetPort then
    // tells which).
    explicit CPHPSocketDoc(int port);
    CPHPSocketDoc(int port, std::shared_ptr<CPHPCommandHandlers> handlers);
    virtual ~CPHPSocketDoc();
    CPHPSocketDoc(const CPHPSocketDoc&) = delete;
    CPHPSocketDoc& operator=(const CPHPSocketDoc&) = delete;

    // Listens on 127.0.0.1 and the port with a backlog of 5, after closing an earlier listening
    // socket, and bounds the connections by the descriptor limit as it is now (ServerBounds.h).
    // FALSE when it cannot, after a message box with the reason (the port in use, or another
    // failure).
    BOOL StartListening();
    // Closes the listening socket; harmless when there is none. Connections go on.
    void StopListening();
    bool IsListening() const { return m_listen != nullptr; }
    int GetPort() const { return m_port; }

    // The handlers of the connections accepted from now on.
    void SetHandlers(std::shared_ptr<CPHPCommandHandlers> handlers);
    std::shared_ptr<const PHPSocketShared> GetShared() const { return m_shared; }

private:
    int m_port = 0;
    std::shared_ptr<PHPSocketShared> m_shared;
    std::unique_ptr<CPHPListenSocket> m_listen;
};
