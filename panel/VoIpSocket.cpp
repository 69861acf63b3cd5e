/*
 * Runs one HTTP exchange at a time. Request resets the reply buffer, bumps the serial and starts a
 * QTcpSocket whose signals only post the cell's notification message. OnSocketMessage acts on each
 * posted event: it writes the request on connect, appends bytes through ReadAvailable on read, and
 * returns the reply length on close. Close tears the socket down on every error, overflow and new
 * request, and GetReply then exposes the zero-terminated bytes.
 */
#include "panel/VoIpSocket.h"

#include "platform/Messages.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstring>

CVoIpSocket::CVoIpSocket() = default;

CVoIpSocket::~CVoIpSocket() {
    Close();
}

void CVoIpSocket::Close() {
    if (!m_socket)
        return;
    // Dropping the signal connections first keeps abort from posting a close for a request that is
    // being discarded.
    m_socket->disconnect();
    m_socket->abort();
    // Not inside one of its own signals (those only post), so it may go at once.
    m_socket.reset();
}

void CVoIpSocket::Request(const std::string& host, int port, const std::string& text, HWND window,
                          UINT message, int kind) {
    Close();
    // A fresh serial makes OnSocketMessage ignore whatever the previous socket had already posted.
    ++m_serial;
    m_kind = kind;
    if (m_reply.empty())
        m_reply.assign(kInitialCapacity, 0);
    // The buffer is cleared before the argument checks, so a rejected request leaves GetReply with
    // an empty reply of length 0; no socket is made then, and every later message returns 0.
    std::fill(m_reply.begin(), m_reply.end(), 0);
    m_received = 0;
    if (text.size() > static_cast<std::size_t>(kMaxRequest) || port < 1 || port > 65535 || host.empty())
        return;
    m_request = text;
    m_socket = std::make_unique<QTcpSocket>();
    const WPARAM serial = m_serial;
    QTcpSocket* socket = m_socket.get();
    const auto notify = [window, message, serial](LPARAM event) {
        platform::PostMessage(window, message, serial, event);
    };
    QObject::connect(socket, &QTcpSocket::connected, [notify] { notify(FD_CONNECT); });
    QObject::connect(socket, &QTcpSocket::readyRead, [notify] { notify(FD_READ); });
    QObject::connect(socket, &QTcpSocket::disconnected, [notify] { notify(FD_CLOSE); });
    QObject::connect(
        socket, &QTcpSocket::errorOccurred, [notify, socket](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                return; // the close follows
            // One is added so that error value 0 still gives a nonzero high word; OnSocketMessage
            // closes on any nonzero high word.
            const LPARAM code = (static_cast<LPARAM>(error) + 1) << 16;
            notify((socket->state() == QAbstractSocket::ConnectedState ? FD_READ : FD_CONNECT) | code);
        });
    socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

bool CVoIpSocket::ReadAvailable() {
    while (m_socket && m_socket->bytesAvailable() > 0) {
        const qint64 available = m_socket->bytesAvailable();
        // The limit is checked before growing: with 1048000 bytes held, 1000 more would pass 1 <<
        // 20 and the reply is dropped.
        if (m_received + available > kMaxReply)
            return false;
        // Room for the bytes and the zero after them; twice the need when it grows.
        const std::size_t needed = static_cast<std::size_t>(m_received + available) + 1;
        if (needed > m_reply.size())
            m_reply.resize(std::min<std::size_t>(needed * 2, kMaxReply + 1), 0);
        const qint64 got = m_socket->read(m_reply.data() + m_received, available);
        if (got < 0)
            return false;
        m_received += static_cast<int>(got);
        m_reply[static_cast<std::size_t>(m_received)] = 0;
    }
    return true;
}

int CVoIpSocket::OnSocketMessage(WPARAM wParam, LPARAM lParam) {
    if (wParam != m_serial || !m_socket)
        return 0;
    const LPARAM event = lParam & 0xFFFF;
    const LPARAM error = (lParam >> 16) & 0xFFFF;
    if (error != 0) {
        Close();
        return 0;
    }
    switch (event) {
    case FD_CONNECT:
        m_socket->write(m_request.data(), static_cast<qint64>(m_request.size()));
        return 0;
    case FD_READ:
        if (!ReadAvailable())
            Close();
        return 0;
    case FD_CLOSE: {
        const bool whole = ReadAvailable();
        Close();
        // Close leaves m_received and the buffer as they are, so GetReply still reads the reply
        // after this returns.
        return whole ? m_received : 0;
    }
    default:
        return 0;
    }
}

const char* CVoIpSocket::GetReply(int& length) const {
    length = m_received;
    return m_reply.empty() ? "" : m_reply.data();
}

bool GetVoiceReplyValue(const std::string& text, const std::string& key, std::string& value) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    const std::size_t start = at + key.size();
    // Example: in "a=1&id=42&x" the key "id=" is found at 4, the value starts at 7 and stops at
    // the "&" at 9, giving "42"; the key may match anywhere in the text.
    const std::size_t end = text.find_first_of("&\"-", start);
    value = text.substr(start,
                        std::min<std::size_t>((end == std::string::npos ? text.size() : end) - start, 255));
    return true;
}
