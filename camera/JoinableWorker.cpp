/*
 * Runs one function on a std::thread and signals its end through a condition variable, so Join can
 * wait a bounded time and then either join or detach the thread.
 */
#include "camera/JoinableWorker.h"

#include <chrono>
#include <cstdio>
#include <system_error>

namespace Internal {

CJoinableWorker::~CJoinableWorker() {
    // Join(0) only checks the flag: an ended thread is joined, and a running one is detached.
    if (m_thread.joinable())
        Join(0);
}

bool CJoinableWorker::Start(std::function<void()> function) {
    if (m_thread.joinable())
        return false;
    // The thread holds its own reference to the shared flag, so a detached thread can still set it
    // after this object is gone.
    auto shared = std::make_shared<Shared>();
    try {
        m_thread = std::thread([shared, function = std::move(function)] {
            function();
            std::lock_guard guard(shared->lock);
            shared->done = true;
            shared->ended.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_shared = std::move(shared);
    return true;
}

bool CJoinableWorker::Join(DWORD boundMs) {
    if (!m_thread.joinable())
        return true;
    bool done;
    {
        std::unique_lock guard(m_shared->lock);
        done = m_shared->ended.wait_for(guard, std::chrono::milliseconds(boundMs),
                                        [this] { return m_shared->done; });
    }
    if (done) {
        m_thread.join();
        return true;
    }
    std::fprintf(stderr, "background thread still runs after %u ms; let go\n",
                 static_cast<unsigned>(boundMs));
    m_thread.detach();
    return false;
}

} // namespace Internal
