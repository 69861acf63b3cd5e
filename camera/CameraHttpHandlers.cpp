/*
 * Routes each special request of the HTTP server to the main window, which is held by a QPointer
 * and so reads as null once the window is destroyed. Requests that carry a socket first fetch its
 * request record, whose client address and owner-peer flag go to the window, the flag passed as
 * TRUE or FALSE. A missing window or record gets a fixed fallback instead: a no-video reply on
 * image routes, a -1 or -2 code, an empty status, port or control reply, a zero message board
 * size, or a refused viewpoint list.
 */
#include "camera/CameraHttpHandlers.h"

#include "camera/TransparentWnd.h"
#include "remote/HeadControl.h"
#include "remote/Login.h"
#include "webserver/Request.h"
#include "webserver/RequestSocket.h"

CCameraHttpHandlers::CCameraHttpHandlers(CTransparentWnd* window) : m_window(window) {}

int CCameraHttpHandlers::HTTPSurveillanceImage(std::vector<BYTE>& frame, const std::string& folder,
                                               int number, const std::string& userId,
                                               const std::string& client, const std::string& session,
                                               BOOL ownerPeer) {
    // A destroyed window gives -1 and leaves frame untouched.
    if (!m_window)
        return -1;
    // The console is the console only on a proven channel, as everywhere.
    return m_window->HTTPSurveillanceImage(frame, folder, number, userId, client, session, ownerPeer);
}

void CCameraHttpHandlers::HandleImageRequest(CRequestSocket& socket, const std::string& request,
                                             std::string& reply) {
    if (!m_window) {
        reply = "SUCC=NO_VIDEO&Reason=No video available&";
        return;
    }
    std::string user;
    CRequestSocket::GetQueryValue("UserID=", request, user);
    const CRequest* record = socket.GetRequest();
    // Without the socket's request record there is no client address or owner flag to pass on, so
    // the reply is the same as with no window.
    if (!record) {
        reply = "SUCC=NO_VIDEO&Reason=No video available&";
        return;
    }
    m_window->HTTPImageRequest(user, record->m_clientAddress, record->m_ownerPeer ? TRUE : FALSE, reply, 0);
}

void CCameraHttpHandlers::BeginImageRequest(CRequestSocket& socket, const std::string& request,
                                            ImageAnswer answer) {
    const CRequest* record = socket.GetRequest();
    if (!m_window || !record) {
        const std::string reply = "SUCC=NO_VIDEO&Reason=No video available&";
        // The fallback is answered at once through the callback, so the caller still gets a reply
        // when the window is gone; the reply string lives only until this call returns.
        answer(&reply);
        return;
    }
    std::string user;
    CRequestSocket::GetQueryValue("UserID=", request, user);
    m_window->BeginImageRequest(user, record->m_clientAddress, record->m_ownerPeer ? TRUE : FALSE,
                                std::move(answer));
}

// The console's own applet finds its session as every other route does: on a proven channel only.
int CCameraHttpHandlers::HTTPAppletFrame(std::vector<BYTE>& frame, const std::string& userId,
                                         const std::string& client, const std::string& session,
                                         BOOL version30, BOOL ownerPeer) {
    if (!m_window)
        return -1;
    // The window takes ownerPeer before session and the version as an int, so version30 becomes 1
    // or 0.
    return m_window->HTTPAppletFrame(frame, userId, client, ownerPeer, session, version30 ? 1 : 0);
}

void CCameraHttpHandlers::HTTPStatus(const std::string& client, const std::string& userId,
                                     const std::string& session, BOOL voice, BOOL ownerPeer,
                                     std::string& text) {
    // Cleared first so that a gone window yields an empty status rather than whatever text the
    // caller passed in.
    text.clear();
    if (m_window)
        m_window->HTTPStatus(client, userId, ownerPeer, session, voice, text);
}

int CCameraHttpHandlers::PHPLogin(std::string& user, const std::string& password, const std::string& client,
                                  const std::string& group, std::string& session, std::string& consoleSize) {
    // -2, unlike the -1 of the frame routes, when no window is there to check the login.
    if (!m_window)
        return -2;
    // The applet's guest login: never the console.
    return ::PHPLogin(*m_window, user, password, client, group, FALSE, session, consoleSize);
}

int CCameraHttpHandlers::MessageBoardFileSize() {
    return m_window ? m_window->MessageBoardFileSize() : 0;
}

void CCameraHttpHandlers::HandleControlRequest(CRequestSocket& socket, const std::string& request,
                                               std::string& reply) {
    // Cleared first: an empty reply is what the caller gets when the window or the request record
    // is missing.
    reply.clear();
    const CRequest* r = socket.GetRequest();
    if (!m_window || !r)
        return;
    m_window->GetHeadControl().HandleControlRequest(request, r->m_clientAddress,
                                                    r->m_ownerPeer ? TRUE : FALSE, reply);
}

void CCameraHttpHandlers::HTTPViewpointList(const std::string& userId, const std::string& client,
                                            BOOL ownerPeer, std::string& text) {
    if (!m_window) {
        // With no window the list is refused and the client is told to log in again.
        text = "SUCC=ILLEGAL&Reason=you need to login again";
        return;
    }
    m_window->GetHeadControl().HTTPViewpointList(userId, client, ownerPeer, text);
}

// Stays empty when the window is gone; otherwise the window fills it.
std::string CCameraHttpHandlers::GetPHPSocketPortText() {
    std::string port;
    if (m_window)
        m_window->GetPHPSocketPortText(port);
    return port;
}

BOOL CCameraHttpHandlers::IsFileServed(const std::string& realPath) {
    // Without the window nobody can say where the archives are: nothing is served.
    return m_window ? m_window->IsWebFileServed(realPath) : FALSE;
}
