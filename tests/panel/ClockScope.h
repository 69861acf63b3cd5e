#pragma once
// The suite's clock replaced by another (a simulated one) while the scope lives: retry times pass
// only when the test moves it on.

#include "common/Clock.h"

struct ClockScope {
    explicit ClockScope(const IClock* clock) { InstallClock(clock); }
    ~ClockScope() { InstallClock(nullptr); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
};
