#pragma once
// CListeningSocket: a listening TCP socket on the server's Qt event loop, for both servers. Each
// waiting connection is accepted as it comes, non-blocking and close-on-exec from the accept on,
// with its peer's address taken from the accept itself, and handed to OnAccept. An accept that
// fails for want of descriptors or memory pauses accepting for kAcceptRetryMs instead of ending it
// (the connections wait in the listen queue meanwhile), so the server serves again as soon as the
// shortage passes.
//
// CListenSocket: the listening socket of a CHttpSvrDoc. Each accepted connection becomes a
// CRequestSocket that lives on its own.

#include <QObject>

#include <cstdint>
#include <string>

class CHttpSvrDoc;
class QSocketNotifier;

inline constexpr int kAcceptRetryMs = 100;

class CListeningSocket : public QObject {
public:
    CListeningSocket() = default;
    ~CListeningSocket() override;
    CListeningSocket(const CListeningSocket&) = delete;
    CListeningSocket& operator=(const CListeningSocket&) = delete;

    // Binds the IPv4 address (network byte order) and port (0: the system chooses) and listens with
    // the backlog. False when it cannot; Error() then tells why (an errno value, EADDRINUSE for a
    // port in use). unsentBound > 0: every connection accepted holds at most about that many bytes
    // unsent (platform::SocketBoundUnsent), with no call of its own; a system that refuses the
    // bound is listened on without it (UnsentBoundError() then tells why).
    bool Listen(std::uint32_t address, int port, int backlog, int unsentBound = 0);
    // Stops listening; harmless when it does not.
    void Close();
    int Port() const { return m_port; }
    int Error() const { return m_error; }
    // The errno value with which the system refused the bound of the last Listen; 0 when it took
    // it or none was asked for.
    int UnsentBoundError() const { return m_unsentBoundError; }

protected:
    // One accepted connection: its descriptor, which the callee now owns, and its peer's address in
    // dotted form.
    virtual void OnAccept(int descriptor, const std::string& peer) = 0;

private:
    void AcceptWaiting();

    int m_fd = -1;
    int m_port = 0;
    int m_error = 0;
    int m_unsentBoundError = 0;
    QSocketNotifier* m_notifier = nullptr;
};

class CListenSocket : public CListeningSocket {
public:
    explicit CListenSocket(CHttpSvrDoc* doc) : m_doc(doc) {}

protected:
    void OnAccept(int descriptor, const std::string& peer) override;

private:
    CHttpSvrDoc* m_doc;
};
