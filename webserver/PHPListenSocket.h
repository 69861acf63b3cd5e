#pragma once
// CPHPListenSocket: the listening socket of a CPHPSocketDoc. Each accepted connection becomes a
// CPHPRequestSocket that lives on its own; a peer that is not the camera's user is closed at once.

#include <QTcpServer>

class CPHPSocketDoc;

class CPHPListenSocket : public QTcpServer {
    Q_OBJECT
public:
    explicit CPHPListenSocket(CPHPSocketDoc* doc);

    // Takes one accepted connection (its descriptor).
    void OnAccept(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    CPHPSocketDoc* m_doc;
};
