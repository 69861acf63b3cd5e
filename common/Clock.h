#pragma once
// The suite's one clock: monotonic milliseconds (timeGetTime), the local date and time, and waits
// measured on it. Every time-out, period and "now" of the suite asks the installed clock, so tests
// drive time with a CSimulatedClock instead of sleeping.

#include "common/OleDateTime.h"
#include "platform/WaitClock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

// The local time of day to the millisecond (what the overlays and the log lines print).
struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 4; // 0 Sunday to 6 Saturday
};

// A local time as seconds since 1970 (mktime: daylight saving looked up).
std::int64_t SecondsSince1970(const LocalTime& local);

// Also a platform::IWaitClock, so the platform's timers can run on it.
class IClock : public platform::IWaitClock {
public:
    virtual ~IClock() = default;

    // The local date and time, to the second.
    virtual COleDateTime Now() const;
    // The local date and time, to the millisecond.
    virtual LocalTime NowLocal() const = 0;
    // The local date and time as seconds since 1970 (SecondsSince1970 of NowLocal).
    std::int64_t NowSeconds() const;
    // Milliseconds since an arbitrary start; never goes back.
    std::int64_t MonotonicMs() const override = 0;

    // Waits on cv (with lock held, as std::condition_variable::wait_for) until pred() holds or
    // timeoutMs of this clock's time have passed; whoever makes pred true notifies cv. A negative
    // time-out waits without a bound. Returns pred() at the end.
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override = 0;

    // Sleeps timeoutMs of this clock's time.
    void Sleep(std::int64_t timeoutMs) const;
};

// The system's monotonic clock and local time.
class CSystemClock final : public IClock {
public:
    LocalTime NowLocal() const override;
    std::int64_t MonotonicMs() const override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override;
};

// A clock that moves only when told. The local time starts at the given moment and moves with the
// monotonic time. Waiters see simulated time: Advance wakes those whose time has come (a waiter
// also looks at the time every few real milliseconds, so no wake-up is lost). May be used from any
// thread.
class CSimulatedClock final : public IClock {
public:
    explicit CSimulatedClock(const COleDateTime& now = COleDateTime(2009, 3, 5, 12, 0, 0));

    LocalTime NowLocal() const override;
    std::int64_t MonotonicMs() const override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override;

    // Sets the local time (the monotonic time does not move).
    void Set(const COleDateTime& now);
    // Moves both times forward and wakes the waiters.
    void Advance(std::int64_t ms);
    // How many threads wait on this clock now (tests wait for a thread to block before advancing).
    int Waiters() const;
    // Blocks until at least count threads wait on this clock, or until realTimeoutMs of real time
    // have passed. Returns whether they do.
    bool WaitForWaiters(int count, std::int64_t realTimeoutMs) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable std::multiset<std::condition_variable*> m_waiting;
    mutable int m_waiters = 0;
    std::int64_t m_ms = 0;
    std::int64_t m_localBaseMs = 0; // local time at m_ms == 0, in ms since 1970 as if it were UTC
};

// The clock that everything reads. Install replaces it for the whole process (null returns to the
// system clock); the installed clock must outlive every use, so tests install it before they start
// threads and remove it after they stopped them.
const IClock& TheClock();
void InstallClock(const IClock* clock);

// Monotonic milliseconds of the installed clock, wrapping at 2^32 like the system call it stands in
// for.
std::uint32_t timeGetTime();
