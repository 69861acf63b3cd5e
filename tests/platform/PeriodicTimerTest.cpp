#include "platform/PeriodicTimer.h"

#include "common/Clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Counts the callbacks; a test waits for a count (a real-time bound only for a timer that fails).
class Ticks {
public:
    void Add() {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool WaitFor(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_count >= count; });
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

} // namespace

TEST(PeriodicTimer, TicksOnItsClockAndMergesTicksALongCallbackMissed) {
    CSimulatedClock clock;
    Ticks ticks;
    platform::CPeriodicTimer timer(&clock);
    ASSERT_TRUE(timer.Start(100, [&] {
        ticks.Add();
        if (ticks.Count() == 1)
            clock.Advance(350); // the first callback runs three and a half periods
    }));
    ASSERT_TRUE(clock.WaitForWaiters(1, 10000));
    clock.Advance(99);
    EXPECT_EQ(ticks.Count(), 0); // not before its period
    clock.Advance(1);
    ASSERT_TRUE(ticks.WaitFor(1));

    // The ticks at 200, 300 and 400 were missed: the next one keeps the pace of the start, at 500.
    ASSERT_TRUE(clock.WaitForWaiters(1, 10000));
    EXPECT_EQ(ticks.Count(), 1);
    clock.Advance(49);
    EXPECT_EQ(ticks.Count(), 1);
    clock.Advance(1);
    ASSERT_TRUE(ticks.WaitFor(2));

    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    clock.Advance(1000);
    EXPECT_EQ(ticks.Count(), 2); // stopped means stopped: the thread is gone
}
