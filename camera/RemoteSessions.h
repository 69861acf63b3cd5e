#pragma once
// CRemoteSessions: the remote users' sessions and the voice call with them. It owns the session
// table, the voice thread (the call itself is the voice-call service's, remote/VocalixThread.h), the
// talk button's pending request and the talk state the applet's status line reports, and the local
// console's permission to talk. It is what the remote command handlers ask of the camera
// (IRemoteCommandWindow) and answers the applet's status requests and messages.
//
// GUI thread; the voice thread shares only its own block with the object. Stop, which the window's
// Quit calls where the voice thread always stopped, ends that thread within its bound (then lets it
// go); the destructor checks that it ran, and the thread's own destructor waits for its end.

#include "remote/OnlineUserTable.h"
#include "remote/RemoteCommandWindow.h"
#include "remote/VocalixThread.h"

#include <functional>
#include <string>

class CKeptTimers;
class CWindowSettings;

class CRemoteSessions : public IRemoteCommandWindow {
public:
    // What the status line asks of the window it runs in, each at the time of use.
    struct Window {
        // The frame rate offered to remote viewers.
        std::function<int()> remoteFrameRate;
        // Tracking runs now, through the features in force (tests replace them).
        std::function<bool()> isTracking;
        // The address the camera publishes (a viewer there is local).
        std::function<std::string()> publishedAddress;
        // The voice call's state through the image peers in force (tests replace them): non-zero
        // while a call is up.
        std::function<int()> queryVoiceState;
    };
    // Stop waits this many 100 ms polls for the voice thread, then lets it go.
    static constexpr int kStopPolls = 500;

    CRemoteSessions(const CWindowSettings& settings, CKeptTimers& timers, Window window);
    ~CRemoteSessions() override;
    CRemoteSessions(const CRemoteSessions&) = delete;
    CRemoteSessions& operator=(const CRemoteSessions&) = delete;

    // Stops the voice thread within kStopPolls polls, else lets it go. Later calls do nothing.
    void Stop();

    // IRemoteCommandWindow.
    COnlineUserTable& GetOnlineUsers() override { return m_onlineUsers; }
    BOOL GuestsAllowed() override;
    DWORD GetTalkEnabled() override;
    void SetTalkEnabled(DWORD value) override;
    std::string GetWebRoot() override;
    std::string GetInstanceName() override;
    CVocalixThread& GetVocalixThread() override { return m_vocalixThread; }
    void SetTalkButtonRequest(int request) override { m_talkButtonAction = request; }

    // The port of the last voice call placed (0 until then).
    int GetVoicePort() const { return m_vocalixThread.GetVoicePort(); }
    // Idle sessions go (the timers' sweep).
    void ExpireSessions() { m_onlineUsers.ExpireSessions(); }
    // TALK_CLEAR_TIMER's tick: the pending request and the talk state are cleared and the voice
    // call is told to hang up; the timer stays armed until a remote status request starts it anew.
    void TickTalkClear();
    // Asks the voice thread to refresh the call's state; the state it knew last.
    int QueryVoiceState();

    // The applet's status line into reply; 1. consoleChannel: the request came on a channel proven
    // to be the camera user's own.
    int HTTPStatus(const std::string& address, const std::string& user, BOOL consoleChannel,
                   const std::string& session, BOOL talk, std::string& reply);
    // Touches the viewer's session: TRUE with "SUCC=true\n", FALSE with "SUCC=false\n" when there is
    // none. The message goes nowhere.
    BOOL HTTPAppletMessage(const std::string& address, const std::string& user, const std::string& port,
                           const std::string& message, std::string& reply);

    int GetTalkState() const { return m_talkState; }
    int GetTalkButtonAction() const { return m_talkButtonAction; }
    // The local console allows talk (the applet status of this machine sets it).
    BYTE ConsoleAllowsTalk() const { return m_consoleAllowsTalk; }

private:
    const CWindowSettings& m_settings;
    CKeptTimers& m_timers;
    const Window m_window;

    COnlineUserTable m_onlineUsers;
    CVocalixThread m_vocalixThread;
    // The voice call's talk button action and talk state (remote status requests set them).
    int m_talkButtonAction = 0;
    int m_talkState = 0;
    BYTE m_consoleAllowsTalk = 0;
    bool m_stopped = false;
};
