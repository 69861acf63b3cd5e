#include "webserver/PHPSocketDoc.h"

#include "platform/MessageBox.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

CPHPSocketDoc::CPHPSocketDoc(int port) : m_port(port) {}

CPHPSocketDoc::~CPHPSocketDoc() {
    StopListening();
}

BOOL CPHPSocketDoc::StartListening() {
    StopListening();
    auto listen = std::make_unique<QTcpServer>();
    listen->setListenBacklogSize(5);
    if (!listen->listen(QHostAddress::LocalHost, static_cast<quint16>(m_port))) {
        char text[128];
        if (listen->serverError() == QAbstractSocket::AddressInUseError)
            std::snprintf(text, sizeof text, "%s: Port %d is already in use!", "HTTPDOC", m_port);
        else
            std::snprintf(text, sizeof text, "Can't listen on port %d!", m_port);
        platform::MessageBox(0, text, "", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    QTcpServer* server = listen.get();
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->abort();
            socket->deleteLater();
        }
    });
    m_listen = std::move(listen);
    return TRUE;
}

void CPHPSocketDoc::StopListening() {
    if (m_listen) {
        m_listen->close();
        m_listen.reset();
    }
}

int CPHPSocketDoc::GetPort() const {
    return m_port;
}
