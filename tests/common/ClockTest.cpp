#include "common/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(Clock, SimulatedTimeMovesOnlyWhenAdvancedAndCarriesTheLocalDate) {
    CSimulatedClock clock(COleDateTime(2008, 12, 31, 23, 59, 59));
    EXPECT_EQ(clock.MonotonicMs(), 0);
    clock.Advance(1500);
    EXPECT_EQ(clock.MonotonicMs(), 1500);
    const LocalTime t = clock.NowLocal();
    EXPECT_EQ(t.year, 2009);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 500);
    EXPECT_EQ(t.dayOfWeek, 4); // a Thursday
    EXPECT_EQ(clock.Now(), COleDateTime(2009, 1, 1, 0, 0, 0));

    clock.Set(COleDateTime(2030, 2, 28, 8, 0, 0));
    EXPECT_EQ(clock.MonotonicMs(), 1500); // setting the date never moves the monotonic time
    EXPECT_EQ(clock.Now(), COleDateTime(2030, 2, 28, 8, 0, 0));
}

TEST(Clock, InstalledClockIsWhatEveryoneReads) {
    CSimulatedClock clock(COleDateTime(2009, 3, 5, 12, 0, 0));
    InstallClock(&clock);
    clock.Advance(0x100000005LL); // past 2^32 ms: timeGetTime wraps as the system call does
    EXPECT_EQ(timeGetTime(), 5u);
    EXPECT_EQ(COleDateTime::GetCurrentTime(), clock.Now());
    InstallClock(nullptr);
    EXPECT_NE(&TheClock(), static_cast<const IClock*>(&clock));
    EXPECT_GT(TheClock().MonotonicMs(), 0);
}

TEST(Clock, SimulatedWaitEndsWhenItsTimeHasComeOrWhenTheConditionHolds) {
    CSimulatedClock clock;
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::atomic<int> outcome{-1};

    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        outcome = clock.WaitFor(lock, cv, 1000, [&] { return ready; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1, 10000));
    clock.Advance(999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // it must still be waiting
    EXPECT_EQ(outcome.load(), -1);
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(outcome.load(), 0);

    // The same wait ends at once, without any advance, when its condition comes true.
    outcome = -1;
    std::thread second([&] {
        std::unique_lock lock(mutex);
        outcome = clock.WaitFor(lock, cv, 1000, [&] { return ready; }) ? 1 : 0;
    });
    ASSERT_TRUE(clock.WaitForWaiters(1, 10000));
    {
        std::lock_guard lock(mutex);
        ready = true;
    }
    cv.notify_all();
    second.join();
    EXPECT_EQ(outcome.load(), 1);
    EXPECT_EQ(clock.Waiters(), 0);

    // A wait whose condition already holds (a leftover wake-up) never counts as a waiter: a test
    // that waits for waiters before it advances must not take it for a thread that has blocked.
    std::unique_lock lock(mutex);
    int counted = -1;
    EXPECT_TRUE(clock.WaitFor(lock, cv, 1000, [&] {
        counted = clock.Waiters();
        return true;
    }));
    EXPECT_EQ(counted, 0);
}

TEST(Clock, SystemClockWaitHonoursItsTimeOut) {
    const CSystemClock clock;
    const std::int64_t start = clock.MonotonicMs();
    clock.Sleep(30);
    EXPECT_GE(clock.MonotonicMs() - start, 30);
    const LocalTime t = clock.NowLocal();
    EXPECT_GE(t.year, 2024);
    EXPECT_LT(t.millisecond, 1000);
}

} // namespace
