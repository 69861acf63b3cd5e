#pragma once
// CCameraHttpHandlers: the main window's answers to the HTTP server's special routes: live images,
// the applet's frames, status and guest login, archived frames, the head control requests and the
// viewpoint list. The server's connections share these handlers and may outlive the window: once it
// is gone, image routes answer as a camera without video (no session, no frame), control requests
// answer nothing and the viewpoint list is refused. UI thread only.

#include "webserver/HttpHandlers.h"

#include <QPointer>

class CTransparentWnd;

class CCameraHttpHandlers : public CHttpHandlers {
public:
    explicit CCameraHttpHandlers(CTransparentWnd* window);

    int HTTPSurveillanceImage(std::vector<BYTE>& frame, const std::string& folder, int number,
                              const std::string& userId, const std::string& client,
                              const std::string& session, BOOL ownerPeer) override;
    void HandleImageRequest(CRequestSocket& socket, const std::string& request, std::string& reply) override;
    // Encoded off this thread by the window's live images and answered in the order of the requests.
    void BeginImageRequest(CRequestSocket& socket, const std::string& request, ImageAnswer answer) override;
    int HTTPAppletFrame(std::vector<BYTE>& frame, const std::string& userId, const std::string& client,
                        const std::string& session, BOOL version30, BOOL ownerPeer) override;
    void HTTPStatus(const std::string& client, const std::string& userId, const std::string& session,
                    BOOL voice, BOOL ownerPeer, std::string& text) override;
    int PHPLogin(std::string& user, const std::string& password, const std::string& client,
                 const std::string& group, std::string& session, std::string& consoleSize) override;
    int MessageBoardFileSize() override;
    void HandleControlRequest(CRequestSocket& socket, const std::string& request,
                              std::string& reply) override;
    void HTTPViewpointList(const std::string& userId, const std::string& client, BOOL ownerPeer,
                           std::string& text) override;
    std::string GetPHPSocketPortText() override;
    BOOL IsFileServed(const std::string& realPath) override;

private:
    QPointer<CTransparentWnd> m_window;
};
