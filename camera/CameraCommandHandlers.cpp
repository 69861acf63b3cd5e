/*
 * The command socket's calls reach the main window through a QPointer, which turns null when the
 * window is destroyed, so each call checks it before forwarding.
 */
#include "camera/CameraCommandHandlers.h"

#include "camera/ImageCommands.h"
#include "camera/TransparentWnd.h"
#include "remote/FtpCommands.h"
#include "remote/HeadCommands.h"
#include "remote/Login.h"
#include "remote/RemoteCommands.h"
#include "remote/SettingsCommands.h"
#include "remote/SystemCommands.h"
#include "webserver/PHPRequestSocket.h"

CCameraCommandHandlers::CCameraCommandHandlers(CTransparentWnd* window) : m_window(window) {}

int CCameraCommandHandlers::PHPLogin(std::string& user, const std::string& password,
                                     const std::string& client, const std::string& group, BOOL consoleChannel,
                                     std::string& session, std::string& consoleSize) {
    // With the window gone, the login answers -2 and the group query -1, without reaching the
    // remote login.
    if (!m_window)
        return -2;
    return ::PHPLogin(*m_window, user, password, client, group, consoleChannel, session, consoleSize);
}

int CCameraCommandHandlers::PHPGetGroup(const std::string& user, const std::string& client,
                                        BOOL consoleChannel, std::string& group) {
    if (!m_window)
        return -1;
    return ::PHPGetGroup(*m_window, user, client, consoleChannel, group);
}

void CCameraCommandHandlers::OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) {
    // The handler groups are asked in this order, and the first that claims the code answers it. A
    // code none of them claims, or any code after the window is gone, gets "Succ=FALSE\n".
    if (m_window && (HandleImageCommand(*m_window, command, socket) ||
                     m_window->GetRemoteCommands().Handle(command, socket) ||
                     m_window->GetHeadCommands().Handle(command, socket) ||
                     m_window->GetSettingsCommands().Handle(command, socket) ||
                     m_window->GetSystemCommands().Handle(command, socket) ||
                     m_window->GetFtpCommands().Handle(command, socket)))
        return;
    socket.GetText() = "Succ=FALSE\n";
}
