#include "webserver/PHPListenSocket.h"

#include "platform/Net.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <QCoreApplication>
#include <QThread>

#include <new>

void CPHPListenSocket::OnAccept(int descriptor, const std::string& peer) {
    auto* socket = new (std::nothrow) CPHPRequestSocket(m_doc->GetShared());
    if (!socket) {
        platform::CloseSocket(descriptor);
        return;
    }
    if (!socket->Accept(descriptor, peer)) {
        platform::CloseSocket(descriptor);
        delete socket;
        return;
    }
    // A connection still open when the program ends (a reply deferred to a dialog), or released after
    // the event loop stopped, goes with the application instead of being left behind.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        socket->setParent(app);
}
