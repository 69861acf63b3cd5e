#include "webserver/ListenSocket.h"

#include "platform/Net.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/RequestSocket.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

CListeningSocket::~CListeningSocket() {
    Close();
}

bool CListeningSocket::Listen(std::uint32_t address, int port, int backlog, int unsentBound) {
    Close();
    m_error = 0;
    m_unsentBoundError = 0;
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    const int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Without the bound the connections serve as ever, only with the system's own send buffers.
    if (unsentBound > 0 && !platform::SocketBoundUnsent(m_fd, unsentBound))
        m_unsentBoundError = errno;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = address;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof local;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(m_fd, backlog) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        m_error = errno;
        Close();
        return false;
    }
    m_port = ntohs(local.sin_port);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CListeningSocket::AcceptWaiting);
    return true;
}

void CListeningSocket::Close() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_port = 0;
}

void CListeningSocket::AcceptWaiting() {
    while (m_fd >= 0) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd =
            accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the connections wait in the listen queue until some are free.
                m_notifier->setEnabled(false);
                QTimer::singleShot(kAcceptRetryMs, this, [this] {
                    if (m_notifier)
                        m_notifier->setEnabled(true);
                });
            }
            return; // nothing more waiting (or another failure of that connection alone)
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        OnAccept(fd, text);
    }
}

void CListenSocket::OnAccept(int descriptor, const std::string& peer) {
    auto* socket = new CRequestSocket(m_doc->GetShared());
    if (!socket->Accept(descriptor, peer)) {
        platform::CloseSocket(descriptor);
        delete socket;
        return;
    }
    // A connection still open when the program ends (accepted just before the servers stopped, a
    // page still running), or released after the event loop stopped, goes with the application
    // instead of being left behind. Only this thread touches it; page runs know it by its id.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        socket->setParent(app);
}
