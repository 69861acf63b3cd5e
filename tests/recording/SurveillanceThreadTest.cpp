// The stillness capture thread on a simulated clock: frames start to start at the interval, a closed
// gate looks once a second, and only continue leaves a pause.
#include "recording/SurveillanceThread.h"

#include "common/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Real-time limit, in ms, on every wait for the thread or the clock, so a test that goes wrong
// fails instead of hanging.
constexpr std::int64_t kRealWaitMs = 10000;

// Notes the simulated time of each gate check and each save. The thread calls it from its own
// thread, so the lists sit behind a mutex, and gate and interval are atomics the tests change
// while it runs.
class FakeOwner : public IStillnessOwner {
public:
    explicit FakeOwner(const CSimulatedClock& clock) : m_clock(clock) {}
    BOOL IsStillnessGateOpen() override {
        std::lock_guard lock(m_mutex);
        m_gateChecks.push_back(m_clock.MonotonicMs());
        return gate.load() ? TRUE : FALSE;
    }
    DWORD GetStillnessInterval() override { return interval.load(); }
    // Reports 300, then 7000, then -1 for every later save, because m_spent is indexed by the
    // save's position capped at its last entry; it always returns 1.
    int SaveStillnessFrame(int& elapsedMs) override {
        std::lock_guard lock(m_mutex);
        m_saves.push_back(m_clock.MonotonicMs());
        // The save times to report, in turn; the last one stays.
        elapsedMs = m_spent[std::min(m_saves.size() - 1, m_spent.size() - 1)];
        return 1;
    }
    std::vector<std::int64_t> Saves() const {
        std::lock_guard lock(m_mutex);
        return m_saves;
    }
    std::vector<std::int64_t> GateChecks() const {
        std::lock_guard lock(m_mutex);
        return m_gateChecks;
    }

    std::atomic<bool> gate{true};
    std::atomic<DWORD> interval{5000};

private:
    const std::vector<int> m_spent{300, 7000, -1};
    // Held by reference, so the clock must outlive the owner; the fixture declares the clock
    // first.
    const CSimulatedClock& m_clock;
    mutable std::mutex m_mutex;
    std::vector<std::int64_t> m_saves;
    std::vector<std::int64_t> m_gateChecks;
};

// Real-time bounded wait for a condition the thread makes true.
template <typename Pred> bool Eventually(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRealWaitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SurveillanceThreadTest : public ::testing::Test {
protected:
    // The clock is installed before Start so that every wait the thread makes runs on simulated
    // time.
    void SetUp() override {
        InstallClock(&m_clock);
        m_thread.SetOwner(&m_owner);
        m_thread.Start();
    }
    void TearDown() override {
        DWORD code = 0;
        m_thread.Stop(code, 100);
        // Removed only after Stop has been called.
        InstallClock(nullptr);
    }
    // Moves the clock once the thread waits on it.
    void Advance(std::int64_t ms) {
        // The thread must be blocked on the clock first: advancing earlier would let it start its
        // wait from the later time and miss the step.
        ASSERT_TRUE(m_clock.WaitForWaiters(1, kRealWaitMs));
        m_clock.Advance(ms);
    }
    bool StateIs(int state) {
        return Eventually([&] { return m_thread.GetState() == state; });
    }

    CSimulatedClock m_clock;
    FakeOwner m_owner{m_clock};
    CSurveillanceThread m_thread;
};

// Trace: the save at 5000 reports 300, so the next waits 4700 and lands at 9700. That one reports
// 7000, longer than the interval, so the third follows at once at 9700 and reports -1, which puts
// the fourth at 14700.
TEST_F(SurveillanceThreadTest, FramesFollowStartToStartAtTheInterval) {
    m_thread.PostRun();
    ASSERT_TRUE(StateIs(CThread::STATE_RUNNING));
    Advance(5000);
    ASSERT_TRUE(Eventually([&] { return m_owner.Saves().size() == 1; }));
    Advance(4699);
    // After 4699 the thread is still waiting; only this last millisecond lets the second save run.
    Advance(1);
    // Saves two and three come at the same simulated time, so both are awaited together.
    ASSERT_TRUE(Eventually([&] { return m_owner.Saves().size() == 3; }));
    Advance(5000);
    ASSERT_TRUE(Eventually([&] { return m_owner.Saves().size() == 4; }));
    const auto saves = m_owner.Saves();
    // 300 ms of saving come off the 5000 ms interval; a save longer than the interval leaves no
    // wait; one that stored nothing (-1) waits the whole interval.
    EXPECT_EQ(saves[1] - saves[0], 4700);
    EXPECT_EQ(saves[2] - saves[1], 0);
    EXPECT_EQ(saves[3] - saves[2], 5000);
}

TEST_F(SurveillanceThreadTest, AnIntervalBelowTheShortestWaitsTheShortest) {
    // 0 is what an Apply of "abc" once stored: never a frame per grab.
    m_owner.interval = 0;
    const std::int64_t started = m_clock.MonotonicMs();
    m_thread.PostRun();
    ASSERT_TRUE(StateIs(CThread::STATE_RUNNING));
    Advance(kMinStillnessIntervalMs - 1);
    // With the thread back on (or still on) the clock, no save is pending one millisecond short of
    // the minimum.
    ASSERT_TRUE(m_clock.WaitForWaiters(1, kRealWaitMs));
    EXPECT_TRUE(m_owner.Saves().empty());
    Advance(1);
    ASSERT_TRUE(Eventually([&] { return !m_owner.Saves().empty(); }));
    EXPECT_EQ(m_owner.Saves()[0] - started, static_cast<std::int64_t>(kMinStillnessIntervalMs));
}

// With the gate closed, the first look comes after the 5000 ms interval and then one every 1000
// ms; reopening it makes the next look, 1000 ms later, save.
TEST_F(SurveillanceThreadTest, ClosedGateLooksEverySecondAndStoresNothing) {
    m_owner.gate = false;
    m_thread.PostRun();
    ASSERT_TRUE(StateIs(CThread::STATE_RUNNING));
    Advance(5000);
    ASSERT_TRUE(Eventually([&] { return m_owner.GateChecks().size() == 1; }));
    Advance(1000);
    ASSERT_TRUE(Eventually([&] { return m_owner.GateChecks().size() == 2; }));
    const auto checks = m_owner.GateChecks();
    EXPECT_EQ(checks[1] - checks[0], 1000);
    EXPECT_TRUE(m_owner.Saves().empty());
    m_owner.gate = true;
    Advance(1000);
    ASSERT_TRUE(Eventually([&] { return m_owner.Saves().size() == 1; }));
}

TEST_F(SurveillanceThreadTest, RunLeavesAPausedThreadPausedAndContinueRereadsTheInterval) {
    m_thread.PostRun();
    ASSERT_TRUE(StateIs(CThread::STATE_RUNNING));
    m_thread.PostPause();
    ASSERT_TRUE(StateIs(CThread::STATE_PAUSED));
    m_thread.PostRun();
    Advance(20000);
    // Once the thread blocks again, it has had its chance to act on the Run and on four intervals'
    // worth of time.
    ASSERT_TRUE(m_clock.WaitForWaiters(1, kRealWaitMs));
    EXPECT_EQ(m_thread.GetState(), CThread::STATE_PAUSED);
    EXPECT_TRUE(m_owner.Saves().empty());

    // Set before Continue so the first wait after it uses 2000, not 5000.
    m_owner.interval = 2000;
    const std::int64_t resumed = m_clock.MonotonicMs();
    m_thread.PostContinue();
    ASSERT_TRUE(StateIs(CThread::STATE_RUNNING));
    Advance(2000);
    ASSERT_TRUE(Eventually([&] { return m_owner.Saves().size() == 1; }));
    EXPECT_EQ(m_owner.Saves()[0] - resumed, 2000);
}

} // namespace
