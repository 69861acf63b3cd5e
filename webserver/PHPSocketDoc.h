#pragma once
// CPHPSocketDoc: the command socket through which the web pages' scripts reach the camera. It
// listens on the loopback address only: the scripts run on this machine and connect to 127.0.0.1,
// and nothing outside may reach the camera's commands. Connections are closed as soon as they are
// accepted (the command protocol is not served here). Runs on the thread that made it, on its Qt
// event loop.

#include "platform/WinTypes.h"

#include <memory>

class QTcpServer;

class CPHPSocketDoc {
public:
    explicit CPHPSocketDoc(int port);
    virtual ~CPHPSocketDoc();
    CPHPSocketDoc(const CPHPSocketDoc&) = delete;
    CPHPSocketDoc& operator=(const CPHPSocketDoc&) = delete;

    // Listens on 127.0.0.1 at the port (backlog 5), after closing an earlier listening socket. On
    // failure a message box says why ("HTTPDOC: Port %d is already in use!" or "Can't listen on
    // port %d!") and the result is FALSE.
    BOOL StartListening();
    // Closes the listening socket; harmless when there is none.
    void StopListening();
    int GetPort() const;

private:
    int m_port = 0;
    std::unique_ptr<QTcpServer> m_listen;
};
