#pragma once
// CListenSocket: the listening socket of a CHttpSvrDoc. Each accepted connection becomes a
// CRequestSocket that lives on its own.

#include <QTcpServer>

class CHttpSvrDoc;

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
