/*
 * Opens the command socket's listening socket on the loopback address and holds the record of
 * handlers that each accepted connection shares. StartListening replaces any earlier listener,
 * reports a failure in a message box, and sets the connection bound from the current descriptor
 * limit. SetHandlers swaps in a new record instead of changing the old one, so connections keep
 * the handlers they started with.
 */
#include "webserver/PHPSocketDoc.h"

#include "platform/MessageBox.h"
#include "webserver/HttpStrings.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPListenSocket.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/ServerBounds.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <new>
#include <vector>

namespace {

// The buffer is the format's length plus 64 bytes, and snprintf cuts off longer output. When text
// is given, the format takes a string and then the number; otherwise it takes only the number.
std::string FormatText(const std::string& format, const char* text, int number) {
    std::vector<char> buffer(format.size() + 64);
    if (text)
        std::snprintf(buffer.data(), buffer.size(), format.c_str(), text, number);
    else
        std::snprintf(buffer.data(), buffer.size(), format.c_str(), number);
    return buffer.data();
}

} // namespace

CPHPSocketDoc::CPHPSocketDoc(int port) : CPHPSocketDoc(port, nullptr) {}

CPHPSocketDoc::CPHPSocketDoc(int port, std::shared_ptr<CPHPCommandHandlers> handlers)
    : m_port(port), m_shared(std::make_shared<PHPSocketShared>()) {
    // A null handlers pointer gets a default-constructed set of handlers.
    m_shared->handlers = handlers ? std::move(handlers) : std::make_shared<CPHPCommandHandlers>();
}

CPHPSocketDoc::~CPHPSocketDoc() {
    // Only the listener closes here; accepted connections hold their own reference to the shared
    // record.
    StopListening();
}

void CPHPSocketDoc::SetHandlers(std::shared_ptr<CPHPCommandHandlers> handlers) {
    // Connections already accepted keep the record they were made with.
    auto shared = std::make_shared<PHPSocketShared>(*m_shared);
    shared->handlers = handlers ? std::move(handlers) : std::make_shared<CPHPCommandHandlers>();
    m_shared = std::move(shared);
}

BOOL CPHPSocketDoc::StartListening() {
    StopListening();
    std::unique_ptr<CPHPListenSocket> listen(new (std::nothrow) CPHPListenSocket(this));
    if (!listen) {
        platform::MessageBox(0, LoadHttpString(HttpString::kCantStartServer), "", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    if (!listen->Listen(htonl(INADDR_LOOPBACK), m_port, kBacklog)) {
        const std::string text = listen->Error() == EADDRINUSE
                                     ? FormatText(LoadHttpString(HttpString::kPortInUse), "HTTPDOC", m_port)
                                     : FormatText(LoadHttpString(HttpString::kCantListen), nullptr, m_port);
        platform::MessageBox(0, text, "", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    // With port 0 the system picked the port, so it is read back for GetPort.
    if (m_port == 0)
        m_port = listen->Port();
    CPHPRequestSocket::SetMaxConnections(CurrentServerBounds().commandConnections);
    m_listen = std::move(listen);
    return TRUE;
}

void CPHPSocketDoc::StopListening() {
    if (m_listen) {
        m_listen->Close();
        m_listen.reset();
    }
}
