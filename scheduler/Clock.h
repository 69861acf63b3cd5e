#pragma once
// Where the date code takes "now" from (COleDateTime::GetCurrentTime): the local wall clock, or
// a clock that a test or a simulation installs for the whole process.

#include "scheduler/OleDateTime.h"

#include <mutex>

class IClock {
public:
    virtual ~IClock() = default;
    // The current local date and time, to the second.
    virtual COleDateTime Now() const = 0;
};

// The local wall clock.
class CSystemClock final : public IClock {
public:
    COleDateTime Now() const override;
};

// A clock that stands where it was set; may be read and set from any thread.
class CFixedClock final : public IClock {
public:
    explicit CFixedClock(const COleDateTime& now) : m_now(now) {}
    COleDateTime Now() const override;
    void Set(const COleDateTime& now);

private:
    mutable std::mutex m_mutex;
    COleDateTime m_now;
};

// Installs the clock behind COleDateTime::GetCurrentTime; null returns to the wall clock. The
// clock must stay alive while it is installed.
void SetCurrentTimeClock(const IClock* clock);
