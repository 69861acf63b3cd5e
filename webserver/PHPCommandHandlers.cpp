/*
 * Default answers used until the camera's window overrides them: every login is refused, no
 * session is known, and every other code fails.
 */
#include "webserver/PHPCommandHandlers.h"

#include "webserver/PHPBridge.h"
#include "webserver/PHPRequestSocket.h"

int CPHPCommandHandlers::PHPLogin(std::string&, const std::string&, const std::string&, const std::string&,
                                  BOOL, std::string&, std::string&) {
    return -2;
}

int CPHPCommandHandlers::PHPGetGroup(const std::string&, const std::string&, BOOL, std::string&) {
    return -1;
}

// Defers to the page bridge's verdict.
BOOL CPHPCommandHandlers::IsConsoleChannel(const platform::TcpPeerOwner& peer) {
    return ThePHPBridge().IsConsoleChannel(peer);
}

void CPHPCommandHandlers::OnCommand(const PHPCommand&, CPHPRequestSocket& socket) {
    socket.GetText() = "Succ=FALSE\n";
}
