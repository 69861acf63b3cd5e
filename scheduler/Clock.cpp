/*
 * Supplies COleDateTime::GetCurrentTime from the installed clock, or else from a static system
 * clock that reads Qt's local time in whole seconds. The installed pointer is atomic, so a clock
 * may be swapped while other threads read the time.
 */
#include "scheduler/Clock.h"

#include <QDateTime>

#include <atomic>

namespace {
std::atomic<const IClock*> g_installed{nullptr};
}

COleDateTime CSystemClock::Now() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return COleDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

COleDateTime CFixedClock::Now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

void CFixedClock::Set(const COleDateTime& now) {
    std::lock_guard lock(m_mutex);
    m_now = now;
}

void SetCurrentTimeClock(const IClock* clock) {
    g_installed.store(clock);
}

COleDateTime COleDateTime::GetCurrentTime() {
    if (const IClock* clock = g_installed.load())
        return clock->Now();
    static const CSystemClock system;
    return system.Now();
}
