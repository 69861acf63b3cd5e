// The remote viewers' pictures are CLiveImages' (camera/LiveImages.h): their window methods hand
// them over. The applet's status line and message, with the talk state they keep, stay here.
#include "camera/TransparentWnd.h"

#include "camera/ImagePeers.h"
#include "camera/LiveImages.h"
#include "camera/RemoteHeadAccess.h"
#include "remote/Login.h"

#include <cstdio>

int CTransparentWnd::HTTPImageRequest(const std::string& user, const std::string& address,
                                      BOOL consoleChannel, std::string& reply, int fullSize) {
    return m_liveImages->HTTPImageRequest(user, address, consoleChannel, reply, fullSize);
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

CRemoteImageRing& CTransparentWnd::ImageRing() {
    return m_liveImages->ImageRing();
}

IImagePeers& CTransparentWnd::ImagePeers() {
    return m_liveImages->ImagePeers();
}

void CTransparentWnd::SetImagePeers(IImagePeers* peers) {
    m_liveImages->SetImagePeers(peers);
}

int CTransparentWnd::GetHeadState() {
    return m_servers ? m_servers->RemoteHead().GetHeadState() : -1;
}

double CTransparentWnd::GetZoom() {
    return m_servers ? m_servers->RemoteHead().GetZoom() : 100.0;
}

int CTransparentWnd::QueryVoiceState() {
    m_vocalixThread.PostCommand(CVocalixThread::CMD_QUERY);
    return m_vocalixThread.GetState();
}

int CTransparentWnd::HTTPStatus(const std::string& address, const std::string& user, BOOL consoleChannel,
                                const std::string& session, BOOL talk, std::string& reply) {
    const int rate = m_liveImages->RemoteFrameRate();
    std::string group;
    const bool byAddress = m_onlineUsers.Find(user, address, consoleChannel, group) >= 0;
    if (byAddress)
        m_onlineUsers.Touch(user, address, consoleChannel, TRUE);
    else if (m_onlineUsers.FindBySession(user, session, group) >= 0)
        m_onlineUsers.TouchBySession(user, session, TRUE);

    const char* tracking = !m_features->IsTracking() ? "off" : ((GetTrackingMode() & 4) ? "motion" : "color");
    int request = 0;
    if (byAddress && IsAccessAllowed(*this, group, "") && (group == "admin" || group == "track")) {
        if (address != "127.0.0.1" && address != m_localAddress) {
            // A remote viewer: while it polls, the voice call stays up.
            StartTimer("TALK_CLEAR_TIMER", 5000);
            request = m_talkButtonAction;
            m_talkButtonAction = 0;
            if (talk && m_consoleAllowsTalk)
                m_talkState = m_liveImages->ImagePeers().QueryVoiceState() != 0 ? 1 : 2;
            else
                m_talkState = 0;
        } else {
            m_consoleAllowsTalk = talk ? 1 : 0;
        }
    }
    const bool voip = GetDWord("VOIP\\Enable") != 0;
    const bool userTalk = m_onlineUsers.GetTalk(user, address, consoleChannel) != 0 && voip;
    static const char* const requests[] = {"nothing", "initiate", "terminate"};
    static const char* const buttons[] = {"disabled", "start", "stop"};
    char text[320];
    std::snprintf(text, sizeof text,
                  "enable=%s&talk=%s&FrameRate=%d&users=%d&timeout=%d&tracking=%s&talk_to_me=%s&"
                  "talk_button_action=%s",
                  voip ? "yes" : "no", userTalk ? "yes" : "no", rate, m_onlineUsers.GetCount(),
                  static_cast<int>(GetDWord("HttpSvr\\RemoteTimeout")), tracking,
                  requests[request >= 0 && request <= 2 ? request : 0],
                  buttons[m_talkState >= 0 && m_talkState <= 2 ? m_talkState : 0]);
    reply = text;
    m_onlineUsers.SetTalk(user, address, consoleChannel, 0);
    return 1;
}

BOOL CTransparentWnd::HTTPAppletMessage(const std::string& address, const std::string& user,
                                        const std::string&, const std::string&, std::string& reply) {
    reply = "SUCC=false\n";
    std::string group;
    if (m_onlineUsers.Find(user, address, FALSE, group) >= 0)
        m_onlineUsers.Touch(user, address, FALSE, FALSE);
    else if (m_onlineUsers.FindBySession(user, user, group) >= 0)
        m_onlineUsers.TouchBySession(user, user, FALSE);
    else
        return FALSE;
    reply = "SUCC=true\n";
    return TRUE;
}
