#include "webserver/PHPListenSocket.h"

#include "platform/Net.h"
#include "webserver/ListenSocket.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <QCoreApplication>
#include <QThread>

#include <new>

CPHPListenSocket::CPHPListenSocket(CPHPSocketDoc* doc) : m_doc(doc) {
    ResumeAcceptingAfterErrors(*this);
}

void CPHPListenSocket::incomingConnection(qintptr descriptor) {
    OnAccept(descriptor);
}

void CPHPListenSocket::OnAccept(qintptr descriptor) {
    auto* socket = new (std::nothrow) CPHPRequestSocket(m_doc->GetShared());
    if (!socket) {
        platform::CloseSocket(static_cast<int>(descriptor));
        return;
    }
    if (!socket->Accept(static_cast<int>(descriptor))) {
        platform::CloseSocket(static_cast<int>(descriptor));
        delete socket;
        return;
    }
    // A connection still open when the program ends (a reply deferred to a dialog), or released after
    // the event loop stopped, goes with the application instead of being left behind.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        socket->setParent(app);
}
