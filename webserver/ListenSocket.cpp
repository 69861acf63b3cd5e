#include "webserver/ListenSocket.h"

#include "platform/Net.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/RequestSocket.h"

CListenSocket::CListenSocket(CHttpSvrDoc* doc) : m_doc(doc) {}

void CListenSocket::incomingConnection(qintptr descriptor) {
    OnAccept(descriptor);
}

void CListenSocket::OnAccept(qintptr descriptor) {
    auto* socket = new CRequestSocket(m_doc->GetShared());
    if (!socket->Accept(static_cast<int>(descriptor))) {
        platform::CloseSocket(static_cast<int>(descriptor));
        delete socket;
    }
}
