/*
 * Sets up one camera's web server. The constructor fills the record that connections share.
 * StartListening opens the listening socket, whose accepted connections each become a request
 * socket holding that record. StopListening drops the socket while those connections run on.
 * StartListening may be called again, and it first closes the earlier socket.
 */
#include "webserver/HttpSvrDoc.h"

#include "common/Settings.h"
#include "common/SkeyraLog.h"
#include "platform/MessageBox.h"
#include "webserver/HttpHandlers.h"
#include "webserver/HttpStrings.h"
#include "webserver/ListenSocket.h"
#include "webserver/ReplyWriter.h"
#include "webserver/RequestSocket.h"
#include "webserver/ServerBounds.h"

#include <QHostInfo>
#include <QObject>
#include <QSysInfo>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <new>

CHttpSvrDoc::CHttpSvrDoc(int port, CSettings& settings, std::shared_ptr<CHttpHandlers> handlers)
    : m_shared(std::make_shared<HttpSvrShared>()) {
    m_shared->port = port;
    m_shared->root = settings.GetString("HttpSvr\\Home");
    std::string host = QSysInfo::machineHostName().toStdString();
    // An empty machine name falls back to the local host name, in lower case.
    if (host.empty())
        host = QHostInfo::localHostName().toLower().toStdString();
    m_shared->hostName = host;
    // A null handlers pointer gets the base CHttpHandlers, so connections can always call a
    // handler without checking for null.
    m_shared->handlers = handlers ? std::move(handlers) : std::make_shared<CHttpHandlers>();
    // Deleted by its own thread's loop whichever thread lets it go last.
    m_shared->relay = std::shared_ptr<QObject>(new QObject, [](QObject* relay) { relay->deleteLater(); });
}

CHttpSvrDoc::~CHttpSvrDoc() {
    StopListening();
}

BOOL CHttpSvrDoc::StartListening() {
    StopListening();
    std::unique_ptr<CListenSocket> listen(new (std::nothrow) CListenSocket(this));
    // Only a failed allocation shows this message box. A failed Listen below just returns FALSE.
    if (!listen) {
        platform::MessageBox(0, LoadHttpString(HttpString::kCantStartServer), "", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    if (!listen->Listen(htonl(INADDR_ANY), m_shared->port, kBacklog, CReplyWriter::kMaxUnsent))
        return FALSE;
    // A refused unsent bound is only logged; the server still starts.
    if (const int error = listen->UnsentBoundError()) {
        CSkeyraLog log;
        log.WriteLine("The web server serves without its bound on what a connection holds unsent "
                      "(TCP_NOTSENT_LOWAT: " +
                      std::string(std::strerror(error)) + ").");
    }
    // This is set on every start, so a changed descriptor limit takes effect at the next
    // StartListening.
    CRequestSocket::SetMaxConnections(CurrentServerBounds().httpConnections);
    if (m_shared->port == 0) {
        // Connections already made keep the record they were made with.
        auto chosen = std::make_shared<HttpSvrShared>(*m_shared);
        chosen->port = listen->Port();
        m_shared = std::move(chosen);
    }
    m_listen = std::move(listen);
    return TRUE;
}

void CHttpSvrDoc::StopListening() {
    if (m_listen) {
        m_listen->Close();
        m_listen.reset();
    }
}
