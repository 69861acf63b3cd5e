/*
 * Implements the process-wide clock. The system clock reads the realtime and monotonic clocks. The
 * simulated clock keeps a monotonic count that moves only on Advance, and derives its local time
 * as a base offset plus that count. IClock builds Now, NowSeconds and Sleep on NowLocal and
 * WaitFor. TheClock returns whichever clock InstallClock last stored, and timeGetTime and
 * COleDateTime::GetCurrentTime read through it. Simulated waiters register their condition
 * variable so that Advance can wake them.
 */
#include "common/Clock.h"

#include "common/CivilDate.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

using namespace dates::Internal;

namespace {

// Null means no clock is installed and TheClock falls back to the system clock; the pointer is not
// owned here.
std::atomic<const IClock*> g_installed{nullptr};

// How often a waiter on the simulated clock looks at the time even without a wake-up.
constexpr auto kSimulatedPoll = std::chrono::milliseconds(2);

// Floored division keeps times before 1970 in range: -1 ms gives second 86399 of the previous day,
// so 23:59:59.999. The 25569 added here matches the one ToMsSince1970 subtracts.
LocalTime FromMsSince1970(std::int64_t ms) {
    const std::int64_t seconds = FloorDiv(ms, 1000);
    const std::int64_t day = FloorDiv(seconds, kSecondsPerDay) + 25569;
    const std::int64_t second = FloorMod(seconds, kSecondsPerDay);
    const Civil c = CivilFromDay(day);
    LocalTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = static_cast<int>(second / 3600);
    t.minute = static_cast<int>(second / 60 % 60);
    t.second = static_cast<int>(second % 60);
    t.millisecond = static_cast<int>(FloorMod(ms, 1000));
    t.dayOfWeek = WeekdayOfDay(day) - 1;
    return t;
}

// Reads the fields as if they were UTC, with no time-zone step, so FromMsSince1970 returns them
// unchanged. An invalid date counts as 0. Day 1 at 01:02:03 gives ((1*24+1)*60+2)*60000+3000 =
// 90123000.
std::int64_t ToMsSince1970(const COleDateTime& when) {
    if (when.GetStatus() != COleDateTime::valid)
        return 0;
    const std::int64_t day = DayFromCivil(when.GetYear(), when.GetMonth(), when.GetDay()) - 25569;
    return ((day * 24 + when.GetHour()) * 60 + when.GetMinute()) * 60000 + when.GetSecond() * 1000LL;
}

} // namespace

COleDateTime IClock::Now() const {
    const LocalTime t = NowLocal();
    return COleDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::int64_t SecondsSince1970(const LocalTime& now) {
    std::tm fields{};
    fields.tm_year = now.year - 1900;
    fields.tm_mon = now.month - 1;
    fields.tm_mday = now.day;
    fields.tm_hour = now.hour;
    fields.tm_min = now.minute;
    fields.tm_sec = now.second;
    // -1 lets mktime decide whether daylight saving applies; mktime's -1 on failure is passed
    // through.
    fields.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&fields));
}

std::int64_t IClock::NowSeconds() const {
    return SecondsSince1970(NowLocal());
}

void IClock::Sleep(std::int64_t timeoutMs) const {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    // Nobody notifies this private condition variable and the predicate is always false, so the
    // wait ends only when the time-out passes on this clock's time. A negative time-out never
    // returns.
    WaitFor(lock, cv, timeoutMs, [] { return false; });
}

LocalTime CSystemClock::NowLocal() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    LocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    // Clamps a leap second (tm_sec 60) so the seconds stay between 0 and 59.
    t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    t.dayOfWeek = parts.tm_wday;
    return t;
}

std::int64_t CSystemClock::MonotonicMs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool CSystemClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           std::int64_t timeoutMs, const std::function<bool()>& pred) const {
    if (timeoutMs < 0) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

CSimulatedClock::CSimulatedClock(const COleDateTime& now) : m_localBaseMs(ToMsSince1970(now)) {}

LocalTime CSimulatedClock::NowLocal() const {
    std::lock_guard lock(m_mutex);
    return FromMsSince1970(m_localBaseMs + m_ms);
}

std::int64_t CSimulatedClock::MonotonicMs() const {
    std::lock_guard lock(m_mutex);
    return m_ms;
}

bool CSimulatedClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                              std::int64_t timeoutMs, const std::function<bool()>& pred) const {
    // Only a thread that is going to block counts as a waiter: one whose condition already holds
    // (a leftover wake-up) passes straight on, so a test waiting for waiters is not misled into
    // moving the clock before the thread has taken its deadline.
    if (pred())
        return true;
    std::int64_t deadline = 0;
    {
        std::lock_guard own(m_mutex);
        deadline = m_ms + timeoutMs;
        m_waiting.insert(&cv);
        ++m_waiters;
        // Wakes WaitForWaiters, so a test sees this thread counted before it blocks.
        m_changed.notify_all();
    }
    bool done = false;
    for (;;) {
        if (pred()) {
            done = true;
            break;
        }
        // The deadline is tested against simulated time, which moves only through Advance.
        if (timeoutMs >= 0 && MonotonicMs() >= deadline)
            break;
        // Sleeps for at most one poll interval of real time. Advance's notify_all ends the sleep
        // early, and the loop then rechecks pred and the deadline.
        cv.wait_for(lock, kSimulatedPoll);
    }
    {
        std::lock_guard own(m_mutex);
        // Another waiter may use the same condition variable: take away one entry only.
        --m_waiters;
        m_waiting.erase(m_waiting.find(&cv));
        m_changed.notify_all();
    }
    return done;
}

void CSimulatedClock::Set(const COleDateTime& now) {
    std::lock_guard lock(m_mutex);
    // Subtracting m_ms makes NowLocal return exactly now while MonotonicMs keeps its value.
    m_localBaseMs = ToMsSince1970(now) - m_ms;
}

void CSimulatedClock::Advance(std::int64_t ms) {
    std::lock_guard lock(m_mutex);
    // Zero or negative steps leave time alone but still wake the waiters, which then recheck their
    // predicates.
    if (ms > 0)
        m_ms += ms;
    for (std::condition_variable* cv : m_waiting)
        cv->notify_all();
}

int CSimulatedClock::Waiters() const {
    std::lock_guard lock(m_mutex);
    return m_waiters;
}

bool CSimulatedClock::WaitForWaiters(int count, std::int64_t realTimeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                              [&] { return m_waiters >= count; });
}

const IClock& TheClock() {
    // The acquire load pairs with InstallClock's release store, so a reader sees the installed
    // clock fully built.
    if (const IClock* clock = g_installed.load(std::memory_order_acquire))
        return *clock;
    static const CSystemClock system;
    return system;
}

void InstallClock(const IClock* clock) {
    g_installed.store(clock, std::memory_order_release);
}

std::uint32_t timeGetTime() {
    // Keeps only the low 32 bits, so the value wraps to 0 after 2^32 ms.
    return static_cast<std::uint32_t>(TheClock().MonotonicMs());
}

COleDateTime COleDateTime::GetCurrentTime() {
    return TheClock().Now();
}
