#pragma once
// CCameraHttpHandlers: the main window's answers to the HTTP server: the head control requests and
// the viewpoint list. The server's connections may outlive the window: once it is gone, control
// requests answer nothing and the viewpoint list is refused. UI thread only.

#include "webserver/HttpHandlers.h"

#include <QPointer>

class CTransparentWnd;

class CCameraHttpHandlers : public CHttpHandlers {
public:
    explicit CCameraHttpHandlers(CTransparentWnd* window);

    void HandleControlRequest(CRequestSocket& socket, const std::string& request,
                              std::string& reply) override;
    void HTTPViewpointList(const std::string& userId, const std::string& client, std::string& text) override;
    std::string GetPHPSocketPortText() override;

private:
    QPointer<CTransparentWnd> m_window;
};
