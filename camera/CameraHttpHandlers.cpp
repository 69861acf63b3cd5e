#include "camera/CameraHttpHandlers.h"

#include "camera/TransparentWnd.h"
#include "remote/HeadControl.h"
#include "webserver/Request.h"
#include "webserver/RequestSocket.h"

CCameraHttpHandlers::CCameraHttpHandlers(CTransparentWnd* window) : m_window(window) {}

void CCameraHttpHandlers::HandleControlRequest(CRequestSocket& socket, const std::string& request,
                                               std::string& reply) {
    reply.clear();
    const CRequest* r = socket.GetRequest();
    if (!m_window || !r)
        return;
    m_window->GetHeadControl().HandleControlRequest(request, r->m_clientAddress,
                                                    r->m_ownerPeer ? TRUE : FALSE, reply);
}

void CCameraHttpHandlers::HTTPViewpointList(const std::string& userId, const std::string& client,
                                            std::string& text) {
    if (!m_window) {
        text = "SUCC=ILLEGAL&Reason=you need to login again";
        return;
    }
    m_window->GetHeadControl().HTTPViewpointList(userId, client, FALSE, text);
}

std::string CCameraHttpHandlers::GetPHPSocketPortText() {
    std::string port;
    if (m_window)
        m_window->GetPHPSocketPortText(port);
    return port;
}
