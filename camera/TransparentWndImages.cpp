// The remote viewers' pictures are CLiveImages' (camera/LiveImages.h), the applet's status line and
// message with the talk state they keep CRemoteSessions' (camera/RemoteSessions.h): their window
// methods hand them over.
#include "camera/TransparentWnd.h"

#include "camera/ImagePeers.h"
#include "camera/LiveImages.h"
#include "camera/RemoteHeadAccess.h"

// The image, frame, thumbnail, message-board and peer calls pass straight through to m_liveImages
// without a null check, so it must exist before any of them runs; the window adds no checks of
// user, address or channel.
int CTransparentWnd::HTTPImageRequest(const std::string& user, const std::string& address,
                                      BOOL consoleChannel, std::string& reply, int fullSize) {
    return m_liveImages->HTTPImageRequest(user, address, consoleChannel, reply, fullSize);
}

void CTransparentWnd::BeginImageRequest(const std::string& user, const std::string& address,
                                        BOOL consoleChannel,
                                        std::function<void(const std::string* reply)> answer) {
    // The callback is moved into the call, so answer is left moved-from here, and the reply comes
    // back through it rather than as a return value.
    m_liveImages->BeginImageRequest(user, address, consoleChannel, std::move(answer));
}

int CTransparentWnd::HTTPAppletFrame(std::vector<BYTE>& frame, const std::string& user,
                                     const std::string& address, BOOL consoleChannel,
                                     const std::string& session, int stream) {
    return m_liveImages->HTTPAppletFrame(frame, user, address, consoleChannel, session, stream);
}

BOOL CTransparentWnd::CaptureLiveCamThumbnails(std::string* path, std::string* path32,
                                               BITMAPINFOHEADER* header) {
    return m_liveImages->CaptureLiveCamThumbnails(path, path32, header);
}

BOOL CTransparentWnd::BackupLiveCamThumbnails() {
    return m_liveImages->BackupLiveCamThumbnails();
}

BOOL CTransparentWnd::UndoLiveCamThumbnails() {
    return m_liveImages->UndoLiveCamThumbnails();
}

BOOL CTransparentWnd::PHPMessageBoardImage(const std::string& user, const std::string& address,
                                           BOOL consoleChannel, const std::string& name) {
    return m_liveImages->PHPMessageBoardImage(user, address, consoleChannel, name);
}

// Both accessors hand back references obtained from m_liveImages, so callers must not keep them
// beyond that object's life.
CRemoteImageRing& CTransparentWnd::ImageRing() {
    return m_liveImages->ImageRing();
}

IImagePeers& CTransparentWnd::ImagePeers() {
    return m_liveImages->ImagePeers();
}

void CTransparentWnd::SetImagePeers(IImagePeers* peers) {
    m_liveImages->SetImagePeers(peers);
}

// Unlike the image calls, the head queries test m_servers: whenever it is null the state reads -1
// and the zoom 100.0.
int CTransparentWnd::GetHeadState() {
    return m_servers ? m_servers->RemoteHead().GetHeadState() : -1;
}

double CTransparentWnd::GetZoom() {
    return m_servers ? m_servers->RemoteHead().GetZoom() : 100.0;
}

// The voice, status and message calls go to m_sessions with no null check; HTTPStatus and
// HTTPAppletMessage take address before user, the reverse of the image calls above.
int CTransparentWnd::QueryVoiceState() {
    return m_sessions->QueryVoiceState();
}

int CTransparentWnd::HTTPStatus(const std::string& address, const std::string& user, BOOL consoleChannel,
                                const std::string& session, BOOL talk, std::string& reply) {
    return m_sessions->HTTPStatus(address, user, consoleChannel, session, talk, reply);
}

BOOL CTransparentWnd::HTTPAppletMessage(const std::string& address, const std::string& user,
                                        const std::string& port, const std::string& message,
                                        std::string& reply) {
    return m_sessions->HTTPAppletMessage(address, user, port, message, reply);
}
