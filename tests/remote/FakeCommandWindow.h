/*
 * CFakeCommandWindow answers each remote-command query from a plain public member that a test sets
 * first or reads afterwards. CFakeRemoteHandlers ties the command socket to that window. A login
 * goes to the shared PHPLogin with the window, and any other code goes to CRemoteCommands::Handle.
 * When Handle answers false, the socket's reply becomes "Succ=FALSE" and a newline.
 */
#pragma once
// A stand-in for the camera's main window as the remote commands see it, and command socket
// handlers that send every code to the remote commands as the main window does.

#include "remote/Login.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteCommandWindow.h"
#include "remote/RemoteCommands.h"
#include "remote/VocalixThread.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPRequestSocket.h"

#include <string>

class CFakeCommandWindow : public IRemoteCommandWindow {
public:
    COnlineUserTable& GetOnlineUsers() override { return m_users; }
    BOOL GuestsAllowed() override { return m_allowGuests; }
    DWORD GetTalkEnabled() override { return m_talk; }
    // Stores the value that GetTalkEnabled returns next, so a test can see a command's change in
    // m_talk.
    void SetTalkEnabled(DWORD value) override { m_talk = value; }
    std::string GetWebRoot() override { return m_webRoot; }
    std::string GetInstanceName() override { return "cam1"; }
    CVocalixThread& GetVocalixThread() override { return m_voice; }
    void SetTalkButtonRequest(int request) override { m_talkRequest = request; }

    CVocalixThread m_voice;
    COnlineUserTable m_users;
    BOOL m_allowGuests = TRUE;
    DWORD m_talk = 0;
    std::string m_webRoot;
    int m_talkRequest = 0;
};

class CFakeRemoteHandlers : public CPHPCommandHandlers {
public:
    // Both are held as references, so the window and the commands must outlive these handlers.
    CFakeRemoteHandlers(CFakeCommandWindow& window, CRemoteCommands& commands)
        : m_window(window), m_commands(commands) {}

    int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                 const std::string& group, BOOL consoleChannel, std::string& session,
                 std::string& consoleSize) override {
        return ::PHPLogin(m_window, user, password, client, group, consoleChannel, session, consoleSize);
    }
    void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) override {
        if (!m_commands.Handle(command, socket))
            socket.GetText() = "Succ=FALSE\n";
    }

private:
    CFakeCommandWindow& m_window;
    CRemoteCommands& m_commands;
};
