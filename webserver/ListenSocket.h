#pragma once
// CListenSocket: the listening socket of a CHttpSvrDoc. Each accepted connection becomes a
// CRequestSocket that lives on its own.

#include <QTcpServer>

class CHttpSvrDoc;

// A failed accept (no descriptor left, say) makes Qt stop accepting for good: this resumes it after
// kAcceptRetryMs instead, so the server serves again as soon as the failure passes. For the
// listening sockets of both servers.
inline constexpr int kAcceptRetryMs = 100;
void ResumeAcceptingAfterErrors(QTcpServer& server);

class CListenSocket : public QTcpServer {
    Q_OBJECT
public:
    explicit CListenSocket(CHttpSvrDoc* doc);

    // Takes one accepted connection (its descriptor).
    void OnAccept(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    CHttpSvrDoc* m_doc;
};
