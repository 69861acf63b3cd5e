/*
 * Answers the remote command interface from the window settings and the online user table, and
 * builds the applet's status line. HTTPStatus touches the caller's session. For an admin or track
 * user found by address, it either records whether the local console allows talk or, for a remote
 * viewer, hands out the pending talk button request once and rearms TALK_CLEAR_TIMER. That timer's
 * tick, TickTalkClear, clears both and hangs up. Stop must run before the destructor.
 */
#include "camera/RemoteSessions.h"

#include "camera/KeptTimers.h"
#include "camera/OcelApp.h"
#include "camera/WindowSettings.h"
#include "common/Precondition.h"
#include "remote/Login.h"

#include <cstdio>

CRemoteSessions::CRemoteSessions(const CWindowSettings& settings, CKeptTimers& timers, Window window)
    : m_settings(settings), m_timers(timers), m_window(std::move(window)) {}

CRemoteSessions::~CRemoteSessions() {
    CORVANTA_PRECONDITION(m_stopped, "the voice thread was stopped before the remote sessions went");
}

void CRemoteSessions::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    DWORD code = 0;
    // Stop answers false when the thread did not end within kStopPolls polls, and only a thread
    // still alive then is killed.
    if (!m_vocalixThread.Stop(code, kStopPolls) && m_vocalixThread.IsAlive())
        m_vocalixThread.Kill(0, FALSE);
}

BOOL CRemoteSessions::GuestsAllowed() {
    return m_settings.GetDWord("HttpSvr\\AllowGuests") ? TRUE : FALSE;
}

DWORD CRemoteSessions::GetTalkEnabled() {
    return m_settings.GetDWord("VOIP\\Enable");
}

void CRemoteSessions::SetTalkEnabled(DWORD value) {
    m_settings.SetDWord("VOIP\\Enable", value);
}

std::string CRemoteSessions::GetWebRoot() {
    return m_settings.WebRoot();
}

std::string CRemoteSessions::GetInstanceName() {
    return CurrentInstanceName();
}

void CRemoteSessions::TickTalkClear() {
    m_talkButtonAction = 0;
    m_vocalixThread.PostCommand(CVocalixThread::CMD_HANGUP);
    m_talkState = 0;
}

int CRemoteSessions::QueryVoiceState() {
    m_vocalixThread.PostCommand(CVocalixThread::CMD_QUERY);
    return m_vocalixThread.GetState();
}

int CRemoteSessions::HTTPStatus(const std::string& address, const std::string& user, BOOL consoleChannel,
                                const std::string& session, BOOL talk, std::string& reply) {
    const int rate = m_window.remoteFrameRate();
    std::string group;
    // The address lookup comes first, and the session id is tried only when it fails. byAddress
    // then stays false, so a match by session alone never reaches the talk handling below.
    const bool byAddress = m_onlineUsers.Find(user, address, consoleChannel, group) >= 0;
    if (byAddress)
        m_onlineUsers.Touch(user, address, consoleChannel, TRUE);
    else if (m_onlineUsers.FindBySession(user, session, group) >= 0)
        m_onlineUsers.TouchBySession(user, session, TRUE);

    const char* tracking = !m_window.isTracking()
                               ? "off"
                               : ((m_settings.GetDWord("Tracking\\TrackingMode") & 4) ? "motion" : "color");
    int request = 0;
    if (byAddress && IsAccessAllowed(*this, group, "") && (group == "admin" || group == "track")) {
        if (address != "127.0.0.1" && address != m_window.publishedAddress()) {
            // A remote viewer: while it polls, the voice call stays up.
            m_timers.StartTimer("TALK_CLEAR_TIMER", 5000);
            request = m_talkButtonAction;
            // The request is handed out once; the next poll reports nothing unless
            // SetTalkButtonRequest has set a new one.
            m_talkButtonAction = 0;
            if (talk && m_consoleAllowsTalk)
                m_talkState = m_window.queryVoiceState() != 0 ? 1 : 2;
            else
                m_talkState = 0;
        } else {
            m_consoleAllowsTalk = talk ? 1 : 0;
        }
    }
    const bool voip = m_settings.GetDWord("VOIP\\Enable") != 0;
    const bool userTalk = m_onlineUsers.GetTalk(user, address, consoleChannel) != 0 && voip;
    static const char* const requests[] = {"nothing", "initiate", "terminate"};
    static const char* const buttons[] = {"disabled", "start", "stop"};
    char text[320];
    std::snprintf(text, sizeof text,
                  "enable=%s&talk=%s&FrameRate=%d&users=%d&timeout=%d&tracking=%s&talk_to_me=%s&"
                  "talk_button_action=%s",
                  voip ? "yes" : "no", userTalk ? "yes" : "no", rate, m_onlineUsers.GetCount(),
                  static_cast<int>(m_settings.GetDWord("HttpSvr\\RemoteTimeout")), tracking,
                  requests[request >= 0 && request <= 2 ? request : 0],
                  buttons[m_talkState >= 0 && m_talkState <= 2 ? m_talkState : 0]);
    reply = text;
    // The user's talk flag is cleared after each reply, so talk_to_me says yes in one status line
    // only.
    m_onlineUsers.SetTalk(user, address, consoleChannel, 0);
    return 1;
}

BOOL CRemoteSessions::HTTPAppletMessage(const std::string& address, const std::string& user,
                                        const std::string&, const std::string&, std::string& reply) {
    reply = "SUCC=false\n";
    std::string group;
    // When the address lookup fails, the session lookup is tried with user given as the session
    // too; neither match sets any talk state.
    if (m_onlineUsers.Find(user, address, FALSE, group) >= 0)
        m_onlineUsers.Touch(user, address, FALSE, FALSE);
    else if (m_onlineUsers.FindBySession(user, user, group) >= 0)
        m_onlineUsers.TouchBySession(user, user, FALSE);
    else
        return FALSE;
    reply = "SUCC=true\n";
    return TRUE;
}
