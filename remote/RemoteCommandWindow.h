#pragma once
// What the handlers of the remote command codes (user lists, talk, the message board, voice calls)
// need of the camera's main window beyond the session table. The main window implements it; all
// calls come on the UI thread.

#include "remote/RemoteWindow.h"

#include <string>

class CVocalixThread;

class IRemoteCommandWindow : public IRemoteWindow {
public:
    // "VOIP\Enable": voice talk with remote users is on when nonzero. The setter goes through the
    // option's number setter (the option is marked changed when the value differs).
    virtual DWORD GetTalkEnabled() = 0;
    virtual void SetTalkEnabled(DWORD value) = 0;
    // "HttpSvr\Home" as a local folder, without a trailing "/".
    virtual std::string GetWebRoot() = 0;
    // The camera's instance name, for the message board's caption.
    virtual std::string GetInstanceName() = 0;
    // The voice thread; owned by the main window for its whole life.
    virtual CVocalixThread& GetVocalixThread() = 0;
    // The talk-button request (0 none, 1 initiate, 2 terminate) that the next remote status poll
    // hands on.
    virtual void SetTalkButtonRequest(int request) = 0;
};
