#include "platform/MessageWindow.h"
#include "platform/NamedEvent.h"
#include "platform/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

long long Ms(steady_clock::time_point a, steady_clock::time_point b) {
    return duration_cast<milliseconds>(b - a).count();
}

} // namespace

TEST(Timers, SettingARunningTimerAgainRestartsItsPeriod) {
    steady_clock::time_point restartedAt, firstTick;
    int ticks = 0;
    platform::CMessageWindow window;
    ASSERT_TRUE(window.Attach(nullptr, [&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
        if (msg != WM_TIMER)
            return 0;
        if (id == 8) {
            // Half-way through timer 7's period: set it again with the same id.
            window.KillTimer(8);
            restartedAt = steady_clock::now();
            EXPECT_EQ(window.SetTimer(7, 300), 7u);
        } else if (id == 7 && ticks++ == 0) {
            firstTick = steady_clock::now();
        }
        return 0;
    }));
    auto start = steady_clock::now();
    ASSERT_EQ(window.SetTimer(7, 300), 7u);
    ASSERT_EQ(window.SetTimer(8, 150), 8u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 10000));
    // Without the restart timer 7 would have ticked 300 ms after the start, 150 ms after the restart.
    EXPECT_GE(Ms(restartedAt, firstTick), 290);
    EXPECT_GE(Ms(start, firstTick), 440);

    EXPECT_TRUE(window.KillTimer(7));
    EXPECT_FALSE(window.KillTimer(7));
    int before = ticks;
    QTest::qWait(400);
    EXPECT_EQ(ticks, before);
    // Timers belong to the window's thread.
    auto other = std::async(std::launch::async, [&] { return platform::SetTimer(window.Id(), 9, 10); });
    EXPECT_EQ(other.get(), 0u);
    EXPECT_EQ(platform::SetTimer(0, 9, 10), 0u);
}

TEST(Timers, TicksArriveWhileAModalDialogRuns) {
    QDialog dialog;
    int ticks = 0;
    platform::CMessageWindow window;
    ASSERT_TRUE(window.Attach(&dialog, [&](UINT msg, WPARAM id, LPARAM) -> LRESULT {
        if (msg == WM_TIMER && id == 1 && ++ticks == 3)
            dialog.accept();
        return 0;
    }));
    ASSERT_NE(window.SetTimer(1, 20), 0u);
    QTimer::singleShot(10000, &dialog, &QDialog::reject); // a safety net only
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_GE(ticks, 3);
}

TEST(Timers, TicksAndSendsArriveWhileTheThreadWaitsPumpingMessages) {
    platform::CNamedEvent granted;
    ASSERT_EQ(granted.Create("timer-test-granted", true, false), ERROR_SUCCESS);
    int ticks = 0;
    bool served = false;
    platform::CMessageWindow window;
    // The wait ends once both have come, however late the sending thread starts on a loaded machine:
    // after the wait nothing serves this thread's sends any more.
    ASSERT_TRUE(window.Attach(nullptr, [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        ticks += msg == WM_TIMER;
        served = served || msg == WM_USER;
        if (ticks >= 3 && served)
            granted.Set();
        return msg == WM_USER ? 7 : 0;
    }));
    ASSERT_NE(window.SetTimer(1, 20), 0u);
    // Another thread's send is served by the waiting thread too.
    auto sent =
        std::async(std::launch::async, [&] { return platform::SendMessage(window.Id(), WM_USER, 0, 0); });
    platform::CNamedEvent* events[] = {&granted};
    ASSERT_EQ(platform::CNamedEvent::WaitAnyPumping(events, 60000), WAIT_OBJECT_0);
    EXPECT_GE(ticks, 3);
    ASSERT_EQ(sent.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(sent.get(), 7);
}

TEST(Timers, TicksMissedWhileTheThreadWasBusyComeAsOne) {
    int ticks = 0;
    platform::CMessageWindow window;
    ASSERT_TRUE(window.Attach(nullptr, [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        ticks += msg == WM_TIMER;
        return 0;
    }));
    ASSERT_NE(window.SetTimer(3, 20), 0u);
    std::this_thread::sleep_for(300ms); // the thread is busy for at least 15 periods
    // One pass over what is pending, however late the machine lets it run: the missed ticks are one.
    QCoreApplication::processEvents();
    EXPECT_LE(ticks, 1);
}

TEST(PeriodicTimer, CallbackRunsOnItsOwnThreadAndKeepsNoBacklog) {
    std::mutex mutex;
    std::vector<steady_clock::time_point> starts;
    steady_clock::time_point longEnd;
    std::thread::id callbackThread;
    std::promise<void> enough;
    bool told = false;
    platform::CPeriodicTimer timer;
    ASSERT_TRUE(timer.Start(20, [&] {
        std::lock_guard lock(mutex);
        callbackThread = std::this_thread::get_id();
        starts.push_back(steady_clock::now());
        if (starts.size() == 2) {
            // One callback that takes ten periods.
            std::this_thread::sleep_for(200ms);
            longEnd = steady_clock::now();
        }
        if (starts.size() == 6 && !told) {
            told = true;
            enough.set_value();
        }
    }));
    EXPECT_FALSE(timer.Start(20, [] {}));
    ASSERT_EQ(enough.get_future().wait_for(10s), std::future_status::ready);
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    std::lock_guard lock(mutex);
    std::size_t count = starts.size();
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    // The ticks missed during the long callback are not run back to back after it.
    int burst = 0;
    for (std::size_t i = 2; i < starts.size(); ++i)
        burst += starts[i] - longEnd < 5ms;
    EXPECT_LE(burst, 1);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(starts.size(), count); // stopped means stopped
}

TEST(PeriodicTimer, MayBeStoppedFromItsOwnCallback) {
    std::atomic<int> calls{0};
    platform::CPeriodicTimer timer;
    ASSERT_TRUE(timer.Start(10, [&] {
        if (++calls == 2)
            timer.Stop();
    }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer.IsRunning(); }, 5000));
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(timer.Start(10, [&] { ++calls; }));
    timer.Stop();
}
