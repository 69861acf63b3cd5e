/*
 * Runs a command loop on its own thread that turns each of the three list commands into one call
 * of the owner's post, with flags (0,1,0), (0,0,0) or (0,1,1); other codes get the loop's default
 * handling.
 */
#include "remote/OnlineUsersThread.h"

COnlineUsersThread::COnlineUsersThread(Post post) : m_post(std::move(post)) {
    m_commandsEnabled = TRUE;
}

COnlineUsersThread::~COnlineUsersThread() {
    // Stops the loop and waits for it before the members go, so the post never runs on a destroyed
    // object.
    StopAndWaitForEnd();
}

DWORD COnlineUsersThread::ThreadHandler() {
    RunCommandLoop(INFINITE, {}, [this](UINT code, void*) {
        switch (code) {
        case kListOn:
            m_post(0, 1, 0);
            return LoopReply::Handled;
        case kListOff:
            m_post(0, 0, 0);
            return LoopReply::Handled;
        case kRefresh:
            m_post(0, 1, 1);
            return LoopReply::Handled;
        default:
            return LoopReply::Default;
        }
    });
    return 0;
}
