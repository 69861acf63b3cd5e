#pragma once
// COnlineUsersThread: the worker that posts the camera's entry to the maker's public directory, so
// that the UI thread never waits for the network. Its own commands: kListOn (the full form, listed),
// kListOff (the full form, not listed) and kRefresh (the short form); each runs the post the owner
// gave it as (save-info flag, listed flag, refresh flag). A slow post delays only the next one.
//
// The post runs on this thread and must give up when IsStopRequested turns true (the owner's stop
// waits kStopWaitMs for it).

#include "common/Thread.h"
#include "platform/WinTypes.h"

#include <functional>

class COnlineUsersThread : public CThread {
public:
    static constexpr UINT kListOn = 9;
    static constexpr UINT kListOff = 10;
    static constexpr UINT kRefresh = 11;
    static constexpr DWORD kStopWaitMs = 5000;

    using Post = std::function<BOOL(int saveInfo, int listed, int refresh)>;

    explicit COnlineUsersThread(Post post);
    ~COnlineUsersThread() override;

protected:
    DWORD ThreadHandler() override;

private:
    Post m_post;
};
