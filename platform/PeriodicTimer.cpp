#include "platform/PeriodicTimer.h"

#include <chrono>

namespace platform {

CPeriodicTimer::~CPeriodicTimer() {
    Stop();
    if (m_thread.joinable())
        m_thread.detach(); // destroyed from within its own callback
}

bool CPeriodicTimer::Start(DWORD periodMs, std::function<void()> callback) {
    if (periodMs == 0 || !callback || m_running.load())
        return false;
    if (m_thread.joinable())
        m_thread.join(); // a timer stopped from within its callback
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_running = true;
    m_thread =
        std::thread([this, periodMs, cb = std::move(callback)]() mutable { Run(periodMs, std::move(cb)); });
    return true;
}

void CPeriodicTimer::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CPeriodicTimer::Run(DWORD periodMs, std::function<void()> callback) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs);
    auto next = Clock::now() + period;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
            break;
        lock.unlock();
        callback();
        lock.lock();
        // Keep the pace of the start; a late callback does not bring a burst of ticks after it.
        auto now = Clock::now();
        next += period;
        if (next <= now)
            next += ((now - next) / period + 1) * period;
    }
    m_running = false;
}

} // namespace platform
