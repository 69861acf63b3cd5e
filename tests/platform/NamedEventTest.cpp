/*
 * Checks CNamedEvent from threads, helper Probe processes and a running Qt event loop: manual and
 * auto reset, timed waits, which event ends a WaitAny, and pumping waits that keep Qt events
 * running. Probes are driven with text commands, and each reply carries the wait result as a
 * number. The tests create events with Create(name, manual reset, initially set), as the reset and
 * "created set" cases below show.
 */
#include "platform/NamedEvent.h"

#include "tests/platform/ProbeSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <thread>
#include <vector>

using platform::CNamedEvent;
using namespace corvanta::test;

namespace {

// kGranted and kRefused differ in one character, so they name two distinct events.
const std::string kGranted = "F58F50E1-76DA-4b0b-9FE7-8E235AA287EE";
const std::string kRefused = "F58F50E1-76DA-4b0b-8FE7-8E235AA287EE";
const std::string kDone = "Global\\DoneTiltraxServiceShare{7D092729-8CA4-44bd-BE27-8CEDF1278522}";

// Probes that each start waiting on the event, timeout ms at most.
std::vector<std::unique_ptr<Probe>> Waiters(int count, const std::string& name, int timeout) {
    // Each probe opens the event with Ask and only then starts its wait with Send, which reads no
    // reply. The caller can then set the event while the probes wait, and collect each result
    // afterwards with Answer.
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < count; ++i) {
        probes.push_back(std::make_unique<Probe>());
        EXPECT_EQ(probes.back()->Ask("event-open " + name), "ok");
        probes.back()->Send("event-wait " + std::to_string(timeout) + " " + name);
    }
    return probes;
}

} // namespace

TEST(NamedEvent, ManualResetReleasesEveryWaiterAndStaysSetUntilReset) {
    CNamedEvent granted;
    ASSERT_EQ(granted.Create(kGranted, true, false), ERROR_SUCCESS);
    EXPECT_FALSE(granted.Existed());
    auto waiters = Waiters(3, kGranted, 20000);
    ASSERT_TRUE(granted.Set());
    for (auto& waiter : waiters)
        EXPECT_EQ(waiter->Answer(), "wait 0");
    // A manual-reset event stays set after releasing all three waiters, so this zero-time wait and
    // the probe's next one both succeed.
    EXPECT_EQ(granted.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(waiters[0]->Ask("event-wait 0 " + kGranted), "wait 0");
    // A Reset from another process clears the event this handle sees.
    EXPECT_EQ(waiters[1]->Ask("event-reset " + kGranted), "ok");
    EXPECT_EQ(granted.Wait(0), WAIT_TIMEOUT);
}

TEST(NamedEvent, AutoResetReleasesExactlyOneWaiter) {
    CNamedEvent done;
    ASSERT_EQ(done.Create(kDone, false, false), ERROR_SUCCESS);
    auto waiters = Waiters(3, kDone, 1500);
    ASSERT_TRUE(done.Set());
    // One Set releases only one of the three waiters, which reply "wait 0". The other two reply
    // 258 when their 1500 ms runs out.
    int released = 0, timedOut = 0;
    for (auto& waiter : waiters) {
        std::string answer = waiter->Answer();
        released += answer == "wait 0";
        timedOut += answer == "wait 258";
    }
    EXPECT_EQ(released, 1);
    EXPECT_EQ(timedOut, 2);

    // Set twice with nobody waiting: it stays set for one wait only.
    done.Set();
    done.Set();
    // The first zero-time wait takes the single set state, so the second finds the event clear.
    EXPECT_EQ(done.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(done.Wait(0), WAIT_TIMEOUT);
}

TEST(NamedEvent, TimedWaitsLastTheirTime) {
    CNamedEvent exec, stop;
    ASSERT_EQ(exec.Create("timed-exec", false, false), ERROR_SUCCESS);
    ASSERT_EQ(stop.Create("timed-stop", true, false), ERROR_SUCCESS);
    CNamedEvent* both[] = {&exec, &stop};
    // The 0 ms case checks that a zero timeout returns at once with a timeout rather than failing.
    for (DWORD ms : {0u, 50u, 200u}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(exec.Wait(ms), WAIT_TIMEOUT);
        EXPECT_GE(Since(start), std::chrono::milliseconds(ms));
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(CNamedEvent::WaitAny(both, ms), WAIT_TIMEOUT);
        EXPECT_GE(Since(start), std::chrono::milliseconds(ms));
    }
}

TEST(NamedEvent, AWaitOnSeveralTellsWhichEndedItAndTakesOnlyThatOne) {
    CNamedEvent exec, stop, missing;
    // This leaves missing closed; the last check below uses it that way.
    EXPECT_EQ(missing.Open("no such event"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(exec.Create("exec", false, false), ERROR_SUCCESS);
    ASSERT_EQ(stop.Create("stop", false, false), ERROR_SUCCESS);
    CNamedEvent* both[] = {&exec, &stop};

    Probe other;
    ASSERT_EQ(other.Ask("event-open stop"), "ok");
    DWORD result = WAIT_FAILED;
    std::thread waiter([&] { result = CNamedEvent::WaitAny(both, 20000); });
    EXPECT_EQ(other.Ask("event-set stop"), "ok");
    waiter.join();
    // WaitAny returns WAIT_OBJECT_0 plus the array index of the event that ended it; stop is at
    // index 1.
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);

    exec.Set();
    stop.Set();
    // With both auto-reset events set, each wait takes only the lowest-indexed set event: exec
    // first, then stop, then neither.
    EXPECT_EQ(CNamedEvent::WaitAny(both, 0), WAIT_OBJECT_0);
    EXPECT_EQ(CNamedEvent::WaitAny(both, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(CNamedEvent::WaitAny(both, 0), WAIT_TIMEOUT);

    // Created set; opened again it keeps its own mode and state.
    CNamedEvent ready, again;
    ASSERT_EQ(ready.Create("ready", true, true), ERROR_SUCCESS);
    // Create on an existing name opens it, so its mode and initial state from this call are
    // ignored. The event stays manual reset and set, and both zero-time waits succeed.
    ASSERT_EQ(again.Create("ready", false, false), ERROR_SUCCESS);
    EXPECT_TRUE(again.Existed());
    EXPECT_EQ(again.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(again.Wait(0), WAIT_OBJECT_0);
    CNamedEvent* withClosed[] = {&exec, &missing};
    // One closed handle in the array fails the whole wait.
    EXPECT_EQ(CNamedEvent::WaitAny(withClosed, 0), WAIT_FAILED);
}

TEST(NamedEvent, APumpingWaitKeepsTheThreadsQtEventsFlowing) {
    CNamedEvent granted, refused;
    ASSERT_EQ(granted.Create(kGranted, true, false), ERROR_SUCCESS);
    ASSERT_EQ(refused.Create(kRefused, true, false), ERROR_SUCCESS);
    CNamedEvent* both[] = {&granted, &refused};
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    // Only a wait that runs this thread's timer events can reach the third 5 ms tick that sets
    // refused. Otherwise the wait would run to 20000 ms.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 3)
            refused.Set();
    });
    timer.start();
    EXPECT_EQ(CNamedEvent::WaitAnyPumping(both, 20000), WAIT_OBJECT_0 + 1);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(granted.Wait(0), WAIT_TIMEOUT);

    refused.Reset();
    timer.stop();
    auto start = std::chrono::steady_clock::now();
    // With no event set and the timer stopped, the pumping wait still ends on its own timeout.
    EXPECT_EQ(CNamedEvent::WaitAnyPumping(both, 100), WAIT_TIMEOUT);
    EXPECT_GE(Since(start), std::chrono::milliseconds(100));
}

TEST(NamedEvent, APumpingWaitEndsWhenTheApplicationQuits) {
    CNamedEvent never;
    ASSERT_EQ(never.Create("never-set", true, false), ERROR_SUCCESS);
    CNamedEvent* one[] = {&never};
    // Starts at a success value, so the check passes only if WaitAnyPumping itself returns
    // WAIT_FAILED.
    DWORD result = WAIT_OBJECT_0;
    // A nested loop cannot run again once the application quits: the wait must end, not spin.
    QTimer::singleShot(0, [&] {
        // Quit is queued 20 ms into the wait and is handled by the wait's own event processing.
        QTimer::singleShot(20, [] { QCoreApplication::quit(); });
        result = CNamedEvent::WaitAnyPumping(one, 30000);
    });
    QCoreApplication::exec();
    EXPECT_EQ(result, static_cast<DWORD>(WAIT_FAILED));
}
