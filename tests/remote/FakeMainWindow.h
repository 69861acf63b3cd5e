#pragma once
// A stand-in for the camera's main window: its session table and guest setting, and the handlers
// of the command socket and the HTTP server wired to the login as the main window wires them.

#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteWindow.h"
#include "webserver/HttpHandlers.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/RequestSocket.h"

#include <memory>
#include <string>

class CFakeMainWindow : public IRemoteWindow {
public:
    COnlineUserTable& GetOnlineUsers() override { return m_users; }
    BOOL GuestsAllowed() override { return m_allowGuests; }

    COnlineUserTable m_users;
    BOOL m_allowGuests = TRUE;
};

class CFakeCommandHandlers : public CPHPCommandHandlers {
public:
    explicit CFakeCommandHandlers(CFakeMainWindow& window) : m_window(window) {}

    int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                 const std::string& group, BOOL consoleChannel, std::string& session,
                 std::string& consoleSize) override {
        return ::PHPLogin(m_window, user, password, client, group, consoleChannel, session, consoleSize);
    }
    int PHPGetGroup(const std::string& user, const std::string& client, BOOL consoleChannel,
                    std::string& group) override {
        return ::PHPGetGroup(m_window, user, client, consoleChannel, group);
    }
    BOOL IsConsoleChannel(const platform::TcpPeerOwner&) override { return m_verdict; }

    BOOL m_verdict = TRUE; // the PHP bridge's verdict on every connection

private:
    CFakeMainWindow& m_window;
};

// The applet login and a control request that runs the common steps (with "console" as the access
// user, as the control requests do) and answers whether it may go on.
class CFakeHttpHandlers : public CHttpHandlers {
public:
    explicit CFakeHttpHandlers(CFakeMainWindow& window) : m_window(window) {}

    int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                 const std::string& group, std::string& session, std::string& consoleSize) override {
        return ::PHPLogin(m_window, user, password, client, group, FALSE, session, consoleSize);
    }
    void HandleControlRequest(CRequestSocket& socket, const std::string& request,
                              std::string& reply) override {
        RemoteRequest r;
        CRequestSocket::GetQueryValue("UserID=", request, r.user);
        r.client = socket.GetRequest()->m_clientAddress;
        r.consoleChannel = socket.GetRequest()->m_ownerPeer ? TRUE : FALSE;
        r.accessUser = "console";
        r.groups = kAnyGroup;
        std::string group;
        reply = BeginRemoteRequest(m_window, r, group) >= 0 ? "SUCC=TRUE&XPos=0&YPos=0" : "SUCC=ILLEGAL";
    }

private:
    CFakeMainWindow& m_window;
};
