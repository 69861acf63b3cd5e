#pragma once
// CJoinableWorker: a plain background thread that its owner joins within a bound. A thread still
// running when the bound has passed is let go: the function it runs must hold what it touches in
// shared ownership, so that nothing it uses is freed under it.

#include "platform/WinTypes.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Internal {

class CJoinableWorker {
public:
    CJoinableWorker() = default;
    // Lets a running thread go without waiting.
    ~CJoinableWorker();
    CJoinableWorker(const CJoinableWorker&) = delete;
    CJoinableWorker& operator=(const CJoinableWorker&) = delete;

    // Runs the function on a new thread; false when a thread runs already or none could be made.
    bool Start(std::function<void()> function);
    // Waits at most boundMs for the thread to end; true when it ended (it is joined), false when it
    // runs on (it is let go). True without a thread.
    bool Join(DWORD boundMs);
    bool IsStarted() const { return m_thread.joinable(); }

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

} // namespace Internal
