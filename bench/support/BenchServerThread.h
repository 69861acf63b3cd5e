#pragma once
// A server of the camera (the HTTP server or the command socket) made, started and ended on a Qt
// thread of its own, as on the camera's UI thread. The program's QCoreApplication must exist first.
//
// Waits: the start and the end wait for the server's thread (BlockingQueuedConnection); the end
// waits at most 30 s for the thread to quit.

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace corvanta::bench {

template <class Server> class CServerThread {
public:
    // make runs on the server's thread and answers the server, or null when it cannot be made.
    explicit CServerThread(const std::function<std::unique_ptr<Server>()>& make) {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, &make] {
                m_server = make();
                if (m_server && m_server->StartListening())
                    m_port = m_server->GetPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~CServerThread() {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait(30000);
    }
    CServerThread(const CServerThread&) = delete;
    CServerThread& operator=(const CServerThread&) = delete;

    // The port it listens on, 0 when it does not.
    int Port() const { return m_port; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<Server> m_server;
    int m_port = 0;
};

} // namespace corvanta::bench
