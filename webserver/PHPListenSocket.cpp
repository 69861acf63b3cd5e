#include "webserver/PHPListenSocket.h"

#include "platform/Net.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <new>

CPHPListenSocket::CPHPListenSocket(CPHPSocketDoc* doc) : m_doc(doc) {}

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
    }
}
