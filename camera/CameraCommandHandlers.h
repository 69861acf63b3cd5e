#pragma once
// CCameraCommandHandlers: the main window's answers to the command socket: logins and group
// queries go to the remote login, every other code to the main window's remote commands. The
// socket's connections share these handlers and may outlive the window: once it is gone, logins
// are refused and every code answers "Succ=FALSE\n". UI thread only.

#include "webserver/PHPCommandHandlers.h"

#include <QPointer>

class CTransparentWnd;

class CCameraCommandHandlers : public CPHPCommandHandlers {
public:
    explicit CCameraCommandHandlers(CTransparentWnd* window);

    int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                 const std::string& group, BOOL consoleChannel, std::string& session,
                 std::string& consoleSize) override;
    int PHPGetGroup(const std::string& user, const std::string& client, BOOL consoleChannel,
                    std::string& group) override;
    void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) override;

private:
    QPointer<CTransparentWnd> m_window;
};
