/*
 * Runs a callback at a fixed pace on a thread of its own, measured on an injected IWaitClock or on
 * the shared steady clock. Start launches the thread in Run, and Stop raises m_stop under m_mutex
 * and wakes m_wake. Run holds the mutex except while the callback runs, so Stop can act at any
 * time. The thread itself clears m_running when it leaves Run. A Stop called from inside the
 * callback cannot join, so the next Start or the destructor handles that thread.
 */
#include "platform/PeriodicTimer.h"

#include <chrono>

namespace platform {

namespace {

class SteadyClock final : public IWaitClock {
public:
    std::int64_t MonotonicMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // A negative timeout waits until pred holds; otherwise the result is pred's value when the
    // wait ends, so false means the time ran out.
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override {
        if (timeoutMs < 0) {
            cv.wait(lock, pred);
            return true;
        }
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
    }
};

// Built once on first use; every timer built without a clock shares it.
const IWaitClock& Steady() {
    static const SteadyClock clock;
    return clock;
}

} // namespace

CPeriodicTimer::CPeriodicTimer(const IWaitClock* clock) : m_clock(clock ? *clock : Steady()) {}

CPeriodicTimer::~CPeriodicTimer() {
    Stop();
    // Stop skips the join on its own thread, so a timer destroyed in its callback must let that
    // thread run on.
    if (m_thread.joinable())
        m_thread.detach(); // destroyed from within its own callback
}

bool CPeriodicTimer::Start(DWORD periodMs, std::function<void()> callback) {
    if (periodMs == 0 || !callback || m_running.load())
        return false;
    // The thread of a timer stopped from inside its callback has ended or is ending; joining it
    // lets m_thread take the new one.
    if (m_thread.joinable())
        m_thread.join(); // a timer stopped from within its callback
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    // Set before the thread exists, so a second Start made at once is refused.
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
    const std::int64_t period = periodMs;
    std::int64_t next = m_clock.MonotonicMs() + period;
    std::unique_lock lock(m_mutex);
    for (;;) {
        const std::int64_t now = m_clock.MonotonicMs();
        if (now < next) {
            if (m_clock.WaitFor(lock, m_wake, next - now, [this] { return m_stop; }))
                break;
            continue; // looks at the time again: the wait may end a little early
        }
        if (m_stop)
            break;
        // The mutex is released around the callback so that Stop, also from inside the callback,
        // does not block on it.
        lock.unlock();
        callback();
        lock.lock();
        // Keep the pace of the start; a late callback does not bring a burst of ticks after it.
        const std::int64_t after = m_clock.MonotonicMs();
        next += period;
        // Skips every tick already past. With period 100, next 200 and after 350: (350-200)/100+1
        // = 2, so next becomes 400 and no ticks fire at 200 or 300.
        if (next <= after)
            next += ((after - next) / period + 1) * period;
    }
    m_running = false;
}

} // namespace platform
