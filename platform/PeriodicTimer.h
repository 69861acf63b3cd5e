#pragma once
// A periodic callback on a thread of its own (timeSetEvent with TIME_PERIODIC | TIME_CALLBACK_FUNCTION):
// the callback runs every period, measured from the start, never twice at once; ticks missed while
// a callback ran long are merged into the next one. For work that must keep its pace whatever the
// user-interface thread does, such as the motion capture tick.
//
// Periods are measured on the clock given at construction (code above the platform passes the
// suite's installed clock, so tests drive the timer with a simulated clock); without one, on the
// system's steady clock.

#include "platform/WaitClock.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class CPeriodicTimer {
public:
    // The clock must outlive the timer.
    explicit CPeriodicTimer(const IWaitClock* clock = nullptr);
    // Stops, waiting for a running callback as Stop does.
    ~CPeriodicTimer();
    CPeriodicTimer(const CPeriodicTimer&) = delete;
    CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

    // Starts ticking (the first tick one period from now); false when it already runs or the
    // period is 0.
    bool Start(DWORD periodMs, std::function<void()> callback);
    // Stops and waits for a running callback to end (as long as that callback takes; no other
    // wait); from within the callback it only stops (do not destroy the timer there).
    void Stop();
    bool IsRunning() const { return m_running.load(); }

private:
    void Run(DWORD periodMs, std::function<void()> callback);

    const IWaitClock& m_clock;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_running{false};
};

} // namespace platform
