#include "webserver/ListenSocket.h"

#include "platform/Net.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/RequestSocket.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

void ResumeAcceptingAfterErrors(QTcpServer& server) {
    QObject::connect(&server, &QTcpServer::acceptError, &server, [&server] {
        QTimer::singleShot(kAcceptRetryMs, &server, [&server] { server.resumeAccepting(); });
    });
}

CListenSocket::CListenSocket(CHttpSvrDoc* doc) : m_doc(doc) {
    ResumeAcceptingAfterErrors(*this);
}

void CListenSocket::incomingConnection(qintptr descriptor) {
    OnAccept(descriptor);
}

void CListenSocket::OnAccept(qintptr descriptor) {
    auto* socket = new CRequestSocket(m_doc->GetShared());
    if (!socket->Accept(static_cast<int>(descriptor))) {
        platform::CloseSocket(static_cast<int>(descriptor));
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
