#include "common/Thread.h"
#include "common/Clock.h"
#include "common/ThreadATL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Core = Internal::CThreadCore;

// Installs a simulated clock for the thread waits of one test; declared before the thread objects,
// so it goes after them.
class SimulatedTime {
public:
    SimulatedTime() { InstallClock(&clock); }
    ~SimulatedTime() { InstallClock(nullptr); }

    // Runs call on a thread of its own, waits until it blocks on the clock (beside the `others`
    // waiters already there), advances the clock by `advance` and returns the clock's time when the
    // call returned. A call that does not wait on the installed clock fails the test.
    std::int64_t TimeOfReturn(int others, std::int64_t advance, const std::function<void()>& call) {
        const std::int64_t start = clock.MonotonicMs();
        std::atomic<std::int64_t> returnedAt{-1};
        std::thread caller([&] {
            call();
            returnedAt = clock.MonotonicMs();
        });
        EXPECT_TRUE(clock.WaitForWaiters(others + 1, 10000));
        clock.Advance(advance);
        caller.join();
        return returnedAt.load() - start;
    }

    CSimulatedClock clock;
};

// Opens once and stays open; opening it again does nothing.
class Gate {
public:
    void Open() {
        // Notified under the lock: a waiter may destroy the gate as soon as it sees it open.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Waits until the gate opens, then takes every queued command (reporting them) and ends.
template <class Base> class Draining : public Base {
public:
    Draining() { this->m_commandsEnabled = TRUE; }
    ~Draining() override {
        gate.Open();
        DWORD code = 0;
        this->StopAndWait(code, INFINITE);
    }
    DWORD ThreadHandler() override {
        gate.Wait();
        UINT code = 0;
        void* param = nullptr;
        while (this->GetCommand(code, param))
            taken.push_back(code);
        drained.Open();
        return 0;
    }
    void OnDiscardCommand(UINT code, void*) override { discarded.push_back(code); }

    Gate gate, drained;
    std::vector<UINT> taken;
    std::vector<UINT> discarded;
};

// The usual command loop of a worker.
template <class Base> class Worker : public Base {
public:
    Worker() { this->m_commandsEnabled = TRUE; }
    ~Worker() override { Shutdown(); }
    void Shutdown() {
        DWORD code = 0;
        this->StopAndWait(code, INFINITE);
    }
    DWORD ThreadHandler() override {
        for (;;) {
            UINT code = 0;
            void* param = nullptr;
            const std::int64_t begun = TheClock().MonotonicMs();
            this->WaitCommand(code, param, tick);
            switch (code) {
            case Core::CMD_TIMEOUT:
                if (this->GetState() != Core::STATE_PAUSED && ticks++ == 0) {
                    firstTickWaited = TheClock().MonotonicMs() - begun;
                    firstTick.set_value();
                }
                break;
            case Core::CMD_START:
                this->PostCommandFront(Core::CMD_RUN);
                break;
            case Core::CMD_RUN:
                if (this->GetState() != Core::STATE_PAUSED)
                    this->SetState(Core::STATE_RUNNING);
                break;
            case Core::CMD_PAUSE:
                if (this->GetState() != Core::STATE_PAUSED)
                    this->SetState(Core::STATE_PAUSED);
                break;
            case Core::CMD_CONTINUE:
                if (this->GetState() == Core::STATE_PAUSED) {
                    this->SetState(Core::STATE_CONTINUING);
                    this->PostCommandFront(Core::CMD_RUN);
                }
                break;
            case Core::CMD_STOP:
                return result;
            default:
                // Command 8 reports the state it finds (commands run in order).
                if (auto* p = static_cast<std::promise<int>*>(param))
                    p->set_value(this->GetState());
            }
        }
    }
    // Posts command 8 and waits for the state the thread had when it took it.
    int StateAfterQueue() {
        std::promise<int> p;
        auto f = p.get_future();
        this->PostCommand(Core::CMD_USER, &p);
        return f.get();
    }

    DWORD tick = INFINITE;
    DWORD result = 0;
    std::atomic<int> ticks{0};
    std::atomic<std::int64_t> firstTickWaited{-1}; // clock time the wait of the first tick took
    std::promise<void> firstTick;
};

class FwWorker : public Worker<CThread> {};
class AtlWorker : public Worker<ThreadATL::CThread> {};

} // namespace

TEST(Thread, QueueDropsOnlyARepeatOfTheNewestCommand) {
    int marker = 0;
    struct Case {
        const char* what;
        bool atl;
        std::vector<std::pair<UINT, void*>> posts;
        std::vector<UINT> expect; // after the start command 2
    } cases[] = {
        {"run, run", false, {{3, nullptr}, {3, nullptr}}, {2, 3}},
        {"run, pause, run", false, {{3, nullptr}, {4, nullptr}, {3, nullptr}}, {2, 3, 4, 3}},
        {"same code, other parameter", false, {{8, nullptr}, {8, &marker}}, {2, 8, 8}},
        {"code 0 is never queued", false, {{0, nullptr}, {3, nullptr}}, {2, 3}},
        {"ATL: run, run", true, {{3, nullptr}, {3, nullptr}}, {2, 3, 3}},
        {"ATL: run, pause, run", true, {{3, nullptr}, {4, nullptr}, {3, nullptr}}, {2, 3, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto check = [&](auto& thread, auto stop) {
            thread.Start();
            for (auto [code, param] : c.posts)
                thread.PostCommand(code, param);
            thread.gate.Open();
            thread.drained.Wait();
            DWORD code = 1;
            EXPECT_TRUE(stop(thread, code));
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(thread.taken, c.expect);
        };
        if (c.atl) {
            Draining<ThreadATL::CThread> t;
            check(t, [](auto& thread, DWORD& code) { return thread.Stop(code); });
        } else {
            Draining<CThread> t;
            check(t, [](auto& thread, DWORD& code) { return thread.Stop(code, -1); });
        }
    }
}

TEST(Thread, FrontInsertionFlushAndPostingWithoutAThread) {
    Draining<CThread> t;
    // Never started: posting does nothing and raises nothing; front insertion fails.
    t.PostRun();
    t.PostCommand(9);
    EXPECT_FALSE(t.PostCommandFront(3));
    EXPECT_FALSE(t.IsAlive());

    t.Start();
    t.PostCommand(8);
    EXPECT_TRUE(t.PostCommandFront(9));
    EXPECT_FALSE(t.PostCommandFront(0));
    t.FlushCommands();
    EXPECT_EQ(t.discarded, (std::vector<UINT>{9, 2, 8}));
    t.PostCommand(8);
    EXPECT_TRUE(t.PostCommandFront(3));
    t.gate.Open();
    t.drained.Wait();
    DWORD code = 1;
    EXPECT_TRUE(t.Stop(code, -1));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(t.taken, (std::vector<UINT>{3, 8}));
}

TEST(Thread, StartWhileAliveThrowsAndARestartAfterTheEndWorks) {
    FwWorker t;
    EXPECT_EQ(t.GetExitCode(), 0xFFFFFFFEu);
    EXPECT_EQ(t.GetState(), Core::STATE_IDLE);
    t.Start();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
    EXPECT_EQ(t.GetExitCode(), STILL_ACTIVE);
    EXPECT_NE(t.GetThreadId(), 0u);
    try {
        t.Start();
        FAIL() << "no exception";
    } catch (const CThreadException& e) {
        EXPECT_EQ(e.GetCode(), 2);
        EXPECT_EQ(e.GetText(), "Thread is already started!");
        EXPECT_EQ(e.GetThread(), &t);
    }
    t.result = 42;
    DWORD code = 0;
    EXPECT_TRUE(t.Stop(code, -1));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(t.GetState(), Core::STATE_IDLE);
    EXPECT_EQ(t.GetThreadId(), 0u);

    t.result = 7;
    t.Start();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
    EXPECT_TRUE(t.Stop(code, -1));
    EXPECT_EQ(code, 7u);

    AtlWorker a;
    a.Start();
    EXPECT_TRUE(a.WaitUntilRunning());
    try {
        a.Start();
        FAIL() << "no exception";
    } catch (const ThreadATL::CThreadException& e) {
        EXPECT_EQ(e.GetCode(), 2);
        EXPECT_EQ(e.GetText(), "Thread is already started!");
    }
    a.PostStop();
    EXPECT_TRUE(a.Stop(code));
}

TEST(Thread, PauseContinueAndTicks) {
    FwWorker t;
    t.tick = 5;
    t.Start();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
    t.firstTick.get_future().wait(); // the wait time-out yields command 1
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_RUNNING);
    t.PostContinue(); // not paused: nothing changes
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_RUNNING);
    t.PostPause();
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_PAUSED);
    t.PostRun(); // a paused thread ignores run
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_PAUSED);
    t.PostContinue();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
}

namespace {

// Ends only when the test opens its gate, whatever the owner asks.
template <class Base> class Slow : public Base {
public:
    ~Slow() override {
        gate.Open();
        DWORD code = 0;
        this->StopAndWait(code, INFINITE);
    }
    DWORD ThreadHandler() override {
        gate.Wait();
        return result;
    }
    Gate gate;
    DWORD result = 0;
};

} // namespace

TEST(Thread, StopReportsARunningThreadAndTheResultOfAnEndedOne) {
    SimulatedTime time;
    Slow<CThread> t;
    t.result = 3;
    DWORD code = 0;
    EXPECT_TRUE(t.Stop(code, 0)); // no thread: only cleaned up
    EXPECT_EQ(code, 0xFFFFFFFEu);
    t.Start();
    EXPECT_FALSE(t.Stop(code, 0));
    EXPECT_EQ(code, STILL_ACTIVE);
    // n checks of 100 ms each, on the installed clock.
    BOOL stopped = TRUE;
    EXPECT_GE(time.TimeOfReturn(0, 300, [&] { stopped = t.Stop(code, 3); }), 300);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(t.IsAlive());
    t.gate.Open();
    EXPECT_TRUE(t.Stop(code, -1));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(t.Stop(code, 0)); // ended: TRUE and its code
    EXPECT_EQ(code, 3u);

    // A result that happens to be 259 still reads as ended.
    Slow<CThread> r;
    r.result = STILL_ACTIVE;
    r.Start();
    r.gate.Open();
    EXPECT_TRUE(r.Stop(code, -1));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(r.IsAlive());

    // The ATL variant gives up after 2 s, or after n checks when it is given a count.
    Slow<ThreadATL::CThread> atl;
    atl.Start();
    EXPECT_GE(time.TimeOfReturn(0, 2000, [&] { stopped = atl.Stop(code); }), 2000);
    EXPECT_FALSE(stopped);
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_GE(time.TimeOfReturn(0, 500, [&] { stopped = atl.Stop(code, 5); }), 500);
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(atl.Stop(code, 0));
    atl.gate.Open();
    EXPECT_TRUE(atl.Stop(code, 1000));
    EXPECT_EQ(code, 0u);
    atl.Start();
    atl.gate.Open();
    EXPECT_TRUE(atl.Stop(code));
    EXPECT_EQ(code, 0u);
}

namespace {

// Its first run blocks in a wait of its own that knows nothing of the stop request, until the
// test releases it; later runs are ordinary workers.
class Stuck : public CThread {
public:
    Stuck() { m_commandsEnabled = TRUE; }
    ~Stuck() override {
        release.Open();
        if (runs > 0)
            finished.Wait();
        DWORD code = 0;
        Stop(code, -1);
    }
    DWORD ThreadHandler() override {
        if (runs++ == 0) {
            entered.Open();
            release.Wait();
            // Abandoned by now: nothing it does reaches the object any more.
            SetState(99);
            UINT code = 0;
            void* param = nullptr;
            WaitCommand(code, param, INFINITE);
            afterRelease = code;
            finished.Open();
            return 1;
        }
        for (;;) {
            UINT code = 0;
            void* param = nullptr;
            WaitCommand(code, param, INFINITE);
            if (code == CMD_STOP)
                return 2;
            if (code == CMD_RUN)
                SetState(STATE_RUNNING);
            if (code == CMD_START)
                PostCommandFront(CMD_RUN);
        }
    }
    void OnKill() override { ++kills; }

    std::atomic<int> runs{0};
    std::atomic<int> kills{0};
    std::atomic<UINT> afterRelease{0};
    Gate entered, release, finished;
};

} // namespace

TEST(Thread, KillAbandonsAStuckThreadAfterItsWaitAndTheObjectStaysUsable) {
    SimulatedTime time;
    Stuck t;
    t.Start();
    t.entered.Wait();

    EXPECT_GE(time.TimeOfReturn(0, Core::KILL_WAIT_MS, [&] { t.Kill(5, TRUE); }), Core::KILL_WAIT_MS);
    EXPECT_EQ(t.kills, 1);
    EXPECT_EQ(t.GetExitCode(), 5u);
    EXPECT_FALSE(t.IsAlive());
    EXPECT_EQ(t.GetState(), Core::STATE_IDLE);

    // A new run while the abandoned thread still hangs; releasing that one disturbs nothing.
    t.Start();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
    t.release.Open();
    t.finished.Wait();
    EXPECT_EQ(t.afterRelease, Core::CMD_STOP);
    EXPECT_EQ(t.GetState(), Core::STATE_RUNNING);
    EXPECT_TRUE(t.IsAlive());
    DWORD code = 0;
    EXPECT_TRUE(t.Stop(code, -1));
    EXPECT_EQ(code, 2u);
}

namespace {

// What a killed handler works on: shared with its thread, so it outlives the object.
struct KillableState {
    Gate entered, release, done;
    std::atomic<bool> abandoned{false};
};

template <class Base> class Killable : public Base {
public:
    Killable() { this->m_commandsEnabled = TRUE; }
    ~Killable() override { this->StopAndWaitForEnd(); } // not waited for once killed
    DWORD ThreadHandler() override {
        std::shared_ptr<KillableState> state = m_state;
        state->entered.Open();
        state->release.Wait(); // blocked in something that knows nothing of the stop request
        // Abandoned: the object may be gone, so only the run and the shared state are touched.
        state->abandoned = Core::IsRunAbandoned() != FALSE;
        state->done.Open();
        return 0;
    }
    std::shared_ptr<KillableState> m_state = std::make_shared<KillableState>();
};

// ThreadATL's Kill takes no exit code.
class AtlKillable : public ThreadATL::CThread {
public:
    void Kill(DWORD, BOOL quiet) { ThreadATL::CThread::Kill(quiet); }
};

template <class Base> void KillAndDestroyWhileTheHandlerRuns(SimulatedTime& time) {
    auto t = std::make_unique<Killable<Base>>();
    std::shared_ptr<KillableState> state = t->m_state;
    t->Start();
    state->entered.Wait();
    time.TimeOfReturn(0, Core::KILL_WAIT_MS, [&] { t->Kill(0, TRUE); });
    EXPECT_FALSE(t->IsAlive());
    t.reset();
    state->release.Open();
    state->done.Wait();
    EXPECT_TRUE(state->abandoned);
}

} // namespace

TEST(Thread, AKilledHandlerMayOutliveItsObjectOnStateItShares) {
    SimulatedTime time;
    KillAndDestroyWhileTheHandlerRuns<CThread>(time);
    KillAndDestroyWhileTheHandlerRuns<AtlKillable>(time);
}

namespace {

// What a worker running the shared command loop saw; shared with its thread, so a handler that a
// kill abandoned can still record on it.
struct LoopRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<UINT> commands; // every code onCommand was given
    int timeouts = 0;           // waits that ended without a command
    int ticks = 0;
    int callsAfterRelease = 0;
    bool released = false;
    bool ended = false;
    Gate blocked, release;

    template <class Pred> bool WaitFor(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), pred);
    }
    void Note(const std::function<void()>& change) {
        std::lock_guard lock(mutex);
        change();
        if (released)
            ++callsAfterRelease;
        changed.notify_all();
    }
};

// Command 8 reports the state through its promise; 9 ends the loop by its reply; 10 blocks until
// the test releases it; a pause is left to the loop unless swallowPause is set.
template <class Base> class LoopWorker : public Base {
public:
    static constexpr UINT CMD_END = Core::CMD_USER + 1;
    static constexpr UINT CMD_BLOCK = Core::CMD_USER + 2;

    LoopWorker() { this->m_commandsEnabled = TRUE; }
    ~LoopWorker() override { this->StopAndWaitForEnd(); }
    DWORD ThreadHandler() override {
        const std::shared_ptr<LoopRecord> record = m_record; // the object may go after a kill
        const DWORD tick = m_tick;
        const bool swallowPause = m_swallowPause;
        const bool endOnTick = m_endOnTick;
        const auto wait = [this, record, tick](UINT& code, void*& param) {
            this->WaitCommand(code, param, tick);
            if (code == Core::CMD_TIMEOUT)
                record->Note([&] { ++record->timeouts; });
        };
        const auto onTick = [record, endOnTick] {
            record->Note([&] { ++record->ticks; });
            return !endOnTick;
        };
        const auto onCommand = [this, record, swallowPause](UINT code, void* param) {
            record->Note([&] { record->commands.push_back(code); });
            switch (code) {
            case Core::CMD_USER:
                static_cast<std::promise<int>*>(param)->set_value(this->GetState());
                return Core::LoopReply::Handled;
            case CMD_END:
                return Core::LoopReply::Stop;
            case CMD_BLOCK:
                record->blocked.Open();
                record->release.Wait(); // knows nothing of the stop request
                return Core::LoopReply::Handled;
            case Core::CMD_PAUSE:
                return swallowPause ? Core::LoopReply::Handled : Core::LoopReply::Default;
            default:
                return Core::LoopReply::Default;
            }
        };
        this->RunCommandLoop(wait, onTick, onCommand);
        record->Note([&] { record->ended = true; });
        return 0;
    }
    int StateAfterQueue() {
        std::promise<int> p;
        auto f = p.get_future();
        this->PostCommand(Core::CMD_USER, &p);
        return f.get();
    }
    bool Ended() {
        return m_record->WaitFor([this] { return m_record->ended; });
    }
    std::vector<UINT> Commands() {
        std::lock_guard lock(m_record->mutex);
        return m_record->commands;
    }

    std::shared_ptr<LoopRecord> m_record = std::make_shared<LoopRecord>();
    DWORD m_tick = INFINITE;
    bool m_swallowPause = false;
    bool m_endOnTick = false;
};

template <class Base> void LoopAnswersTheProtocolAndTicksOnlyWhenNotPaused() {
    LoopWorker<Base> t;
    t.m_tick = 1;
    t.Start();
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_RUNNING); // start queued run in front
    t.PostPause();
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_PAUSED);
    LoopRecord& record = *t.m_record;
    int ticks = 0, timeouts = 0;
    {
        std::lock_guard lock(record.mutex);
        ticks = record.ticks;
        timeouts = record.timeouts;
    }
    // Waits that time out while paused do no periodic work.
    ASSERT_TRUE(record.WaitFor([&] { return record.timeouts >= timeouts + 3; }));
    {
        std::lock_guard lock(record.mutex);
        EXPECT_EQ(record.ticks, ticks);
    }
    t.PostContinue();
    ASSERT_TRUE(record.WaitFor([&] { return record.ticks > ticks; }));
    EXPECT_NE(t.StateAfterQueue(), Core::STATE_PAUSED);
    // The handler saw every command before the loop answered it, and the stop last.
    t.StopAndWaitForEnd();
    const std::vector<UINT> seen = t.Commands();
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen.front(), Core::CMD_START);
    EXPECT_EQ(seen.back(), Core::CMD_STOP);
}

} // namespace

TEST(Thread, CommandLoopAnswersTheProtocolAndTicksOnlyWhenNotPaused) {
    LoopAnswersTheProtocolAndTicksOnlyWhenNotPaused<CThread>();
    LoopAnswersTheProtocolAndTicksOnlyWhenNotPaused<ThreadATL::CThread>();
}

TEST(Thread, CommandLoopEndsOnTheHandlersWordAndLeavesWhatItHandled) {
    // A handled pause is the handler's own: the loop does not pause the thread.
    LoopWorker<CThread> t;
    t.m_swallowPause = true;
    t.Start();
    t.PostPause();
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_RUNNING);
    // A stop reply ends the loop; an unknown command reaches the handler and changes nothing.
    t.PostCommand(Core::CMD_USER + 7);
    EXPECT_EQ(t.StateAfterQueue(), Core::STATE_RUNNING);
    t.PostCommand(LoopWorker<CThread>::CMD_END);
    EXPECT_TRUE(t.Ended());
    const std::vector<UINT> seen = t.Commands();
    EXPECT_EQ(seen.back(), LoopWorker<CThread>::CMD_END);
    EXPECT_NE(std::find(seen.begin(), seen.end(), Core::CMD_USER + 7), seen.end());

    // A tick that answers false ends the loop too.
    LoopWorker<CThread> ticking;
    ticking.m_tick = 1;
    ticking.m_endOnTick = true;
    ticking.Start();
    EXPECT_TRUE(ticking.Ended());
}

TEST(Thread, CommandLoopOfAnAbandonedRunCallsItsHandlerNoMore) {
    SimulatedTime time;
    auto t = std::make_unique<LoopWorker<CThread>>();
    const std::shared_ptr<LoopRecord> record = t->m_record;
    t->Start();
    t->PostCommand(LoopWorker<CThread>::CMD_BLOCK);
    record->blocked.Wait();
    time.TimeOfReturn(0, Core::KILL_WAIT_MS, [&] { t->Kill(0, TRUE); });
    t.reset(); // the loop must not touch the object from here on
    {
        std::lock_guard lock(record->mutex);
        record->released = true;
    }
    record->release.Open();
    ASSERT_TRUE(record->WaitFor([&] { return record->ended; }));
    std::lock_guard lock(record->mutex);
    EXPECT_EQ(record->callsAfterRelease, 1); // only the handler's own note that it ended
}

TEST(Thread, KillEndsAWaitingThreadAndOnKillRuns) {
    struct Counted : FwWorker {
        void OnKill() override { ++kills; }
        int kills = 0;
    };
    Counted t;
    t.Start();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
    t.Kill(5, TRUE);
    EXPECT_EQ(t.kills, 1);
    EXPECT_EQ(t.GetExitCode(), 5u);
    EXPECT_FALSE(t.IsAlive());
    t.Kill(6, FALSE); // no thread: only the exit code
    EXPECT_EQ(t.kills, 1);
    EXPECT_EQ(t.GetExitCode(), 6u);
    t.Start(); // the class lock and the object are fine
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));

    AtlWorker a;
    a.Start();
    EXPECT_TRUE(a.WaitUntilRunning());
    a.Kill(TRUE);
    EXPECT_EQ(a.GetExitCode(), 0u);
    EXPECT_FALSE(a.IsAlive());
}

TEST(Thread, ThreadsWithoutCommandsWakeOnTheStopRequest) {
    struct Waiter : CThread {
        ~Waiter() override {
            DWORD code = 0;
            Stop(code, -1);
        }
        DWORD ThreadHandler() override {
            UINT code = 9;
            void* param = nullptr;
            WaitCommand(code, param, INFINITE); // commands disabled: returns at once with 0
            EXPECT_EQ(code, 0u);
            while (!WaitStopRequest(INFINITE)) {
            }
            return IsStopRequested() ? 11 : 12;
        }
    };
    Waiter t;
    t.Start();
    EXPECT_FALSE(t.PostCommandFront(3));
    DWORD code = 0;
    EXPECT_TRUE(t.Stop(code, -1));
    EXPECT_EQ(code, 11u);
}

TEST(Thread, SyncTagsAreSharedByName) {
    struct Tagged : Slow<CThread> {
        explicit Tagged(const char* tag) {
            m_useTag = TRUE;
            m_tagName = tag;
        }
    };
    Tagged a("tag"), b("tag"), c("other");
    EXPECT_EQ(a.FindSyncTag("tag"), nullptr);
    a.Start();
    b.Start();
    c.Start();
    ASSERT_NE(a.FindSyncTag("tag"), nullptr);
    EXPECT_EQ(a.FindSyncTag("tag")->count, 2);
    EXPECT_EQ(a.FindSyncTag("other")->count, 1);
    EXPECT_NE(a.FindSyncTag("tag")->section, a.FindSyncTag("other")->section);
    a.LockSyncTag(); // recursive for its holder
    b.LockSyncTag();
    b.UnlockSyncTag();
    a.UnlockSyncTag();
    DWORD code = 0;
    a.gate.Open();
    EXPECT_TRUE(a.Stop(code, -1));
    EXPECT_EQ(b.FindSyncTag("tag")->count, 1);
    b.gate.Open();
    EXPECT_TRUE(b.Stop(code, -1));
    EXPECT_EQ(b.FindSyncTag("tag"), nullptr);
    c.gate.Open();
    EXPECT_TRUE(c.Stop(code, -1));

    struct AtlTagged : Slow<ThreadATL::CThread> {
        AtlTagged() {
            m_useTag = TRUE;
            m_tagName = "atl";
        }
    };
    AtlTagged d;
    d.Start();
    EXPECT_NE(d.FindSyncTag("atl"), nullptr);
    ThreadATL::CThread::ReleaseAllSyncTags();
    EXPECT_EQ(d.FindSyncTag("atl"), nullptr);
    d.gate.Open();
    EXPECT_TRUE(d.Stop(code)); // releasing a tag that is gone is harmless
}

TEST(Thread, PriorityFollowsTheThread) {
    FwWorker t;
    EXPECT_FALSE(t.SetPriority(THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(t.GetPriority(), THREAD_PRIORITY_ERROR_RETURN);
    t.SetStackSize(256 * 1024);
    t.Start();
    EXPECT_TRUE(t.SetPriority(THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(t.GetPriority(), THREAD_PRIORITY_LOWEST);
    EXPECT_TRUE(t.SetPriority(THREAD_PRIORITY_IDLE));
    EXPECT_EQ(t.GetPriority(), THREAD_PRIORITY_IDLE);
    t.Shutdown(); // owners stop a thread before its object goes
}

TEST(Thread, ManyObjectsPostedFromSeveralThreads) {
    constexpr int kWorkers = 24;
    std::vector<std::unique_ptr<FwWorker>> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.push_back(std::make_unique<FwWorker>());
        workers.back()->tick = 1;
        workers.back()->result = static_cast<DWORD>(i);
        workers.back()->Start();
    }
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p)
        posters.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                for (auto& w : workers) {
                    w->PostPause();
                    w->PostContinue();
                    w->PostRun();
                }
        });
    for (auto& p : posters)
        p.join();
    for (int i = 0; i < kWorkers; ++i) {
        DWORD code = 0;
        EXPECT_TRUE(workers[i]->Stop(code, -1));
        EXPECT_EQ(code, static_cast<DWORD>(i));
    }
}

namespace {

// Ignores the stop request for 3 s of the clock, then still uses its members; it ends its thread in
// its own destructor.
template <class Base> class BlockedPastStop : public Base {
public:
    BlockedPastStop(Gate& blocked, std::atomic<bool>& finished) : m_blocked(blocked), m_finished(finished) {
        this->m_commandsEnabled = TRUE;
    }
    ~BlockedPastStop() override { this->StopAndWaitForEnd(); }
    DWORD ThreadHandler() override {
        UINT code = 0;
        void* param = nullptr;
        do
            this->WaitCommand(code, param, INFINITE);
        while (code != Core::CMD_STOP);
        m_blocked.Open();
        TheClock().Sleep(3000);
        m_log.push_back(code);
        this->SetState(Core::STATE_RUNNING);
        m_finished = true;
        return 0;
    }

private:
    Gate& m_blocked;
    std::atomic<bool>& m_finished;
    std::vector<UINT> m_log;
};

// Relies on the base destructor: after the stop request its handler no longer touches the object.
template <class Base> class QuietAfterStop : public Base {
public:
    QuietAfterStop(Gate& blocked, std::atomic<bool>& finished) : m_blocked(blocked), m_finished(finished) {
        this->m_commandsEnabled = TRUE;
    }
    DWORD ThreadHandler() override {
        UINT code = 0;
        void* param = nullptr;
        do
            this->WaitCommand(code, param, INFINITE);
        while (code != Core::CMD_STOP);
        Gate& blocked = m_blocked;
        std::atomic<bool>& finished = m_finished;
        blocked.Open();
        TheClock().Sleep(3000);
        finished = true;
        return 0;
    }

private:
    Gate& m_blocked;
    std::atomic<bool>& m_finished;
};

// Stops the thread (without waiting), destroys the object on another thread while the handler is
// blocked 3 s past the stop, and reports whether the handler had finished when the destructor
// returned.
template <class Thread> bool DestructorWaitsForTheBlockedHandler(SimulatedTime& time) {
    Gate blocked;
    std::atomic<bool> finished{false};
    auto* t = new Thread(blocked, finished);
    t->Start();
    t->PostCommand(Core::CMD_STOP);
    blocked.Wait();
    EXPECT_TRUE(time.clock.WaitForWaiters(1, 10000)); // the handler's 3 s
    std::atomic<bool> finishedFirst{false};
    std::thread destroyer([&] {
        delete t;
        finishedFirst = finished.load();
    });
    EXPECT_TRUE(time.clock.WaitForWaiters(2, 10000)); // and the destructor's wait
    time.clock.Advance(3000);
    destroyer.join();
    return finishedFirst;
}

// Keeps what its handler sees in a member, so it ends its thread in its own destructor.
template <class Base> class Recorder : public Base {
public:
    Recorder() { this->m_commandsEnabled = TRUE; }
    ~Recorder() override { this->StopAndWaitForEnd(); }
    DWORD ThreadHandler() override {
        for (;;) {
            UINT code = 0;
            void* param = nullptr;
            this->WaitCommand(code, param, INFINITE);
            seen.push_back(code);
            if (code == Core::CMD_STOP)
                return 0;
        }
    }
    std::vector<UINT> seen;
};

// A handler that must never be called.
std::atomic<int> g_unexpectedCalls{0};
template <class Base> class NeverEntered : public Base {
public:
    DWORD ThreadHandler() override {
        ++g_unexpectedCalls;
        return 0;
    }
};

std::set<std::string> ThreadsOfThisProcess() {
    std::set<std::string> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(entry.path().filename().string());
    return ids;
}

template <class Base> void DestroyWithTheThreadInEveryPhase(SimulatedTime& time) {
    EXPECT_TRUE(DestructorWaitsForTheBlockedHandler<BlockedPastStop<Base>>(time));
    EXPECT_TRUE(DestructorWaitsForTheBlockedHandler<QuietAfterStop<Base>>(time));

    // Destroyed before its thread got to the handler: the handler is never called.
    const std::set<std::string> before = ThreadsOfThisProcess();
    std::string started;
    {
        std::lock_guard<std::recursive_mutex> hold(Internal::ThreadClassLock());
        auto* early = new NeverEntered<Base>;
        early->Start();
        for (const std::string& id : ThreadsOfThisProcess())
            if (!before.count(id))
                started = id;
        delete early;
    }
    // Nothing signals the end of a thread whose object is gone: look until it has left.
    for (int i = 0; i < 10000 && ThreadsOfThisProcess().count(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(started.empty());
    EXPECT_EQ(ThreadsOfThisProcess().count(started), 0u);
    EXPECT_EQ(g_unexpectedCalls, 0);

    // A derived class that ends its thread itself may be destroyed at any moment after Start.
    for (int i = 0; i < 20; ++i) {
        auto r = std::make_unique<Recorder<Base>>();
        r->Start();
        if (i % 2)
            r->PostRun();
        r.reset();
    }
}

} // namespace

TEST(Thread, DestructionWaitsForTheHandlerAndNeverCallsIntoAGoneObject) {
    SimulatedTime time;
    DestroyWithTheThreadInEveryPhase<CThread>(time);
    DestroyWithTheThreadInEveryPhase<ThreadATL::CThread>(time);
}

TEST(Thread, OnKillAndOnDiscardCommandRunOutsideTheClassLock) {
    // Each callback waits for another thread that needs the class lock; under the lock it would
    // wait in vain.
    struct Probe : FwWorker {
        bool OtherThreadPosts() {
            auto posted = std::make_shared<std::promise<void>>();
            auto done = posted->get_future();
            std::thread([this, posted] {
                other.PostRun();
                posted->set_value();
            }).detach();
            return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        }
        void OnKill() override { killOutside = OtherThreadPosts(); }
        void OnDiscardCommand(UINT code, void*) override {
            if (code == Core::CMD_USER)
                discardOutside = OtherThreadPosts();
        }
        FwWorker other;
        bool killOutside = false;
        bool discardOutside = false;
    };
    Probe t;
    t.other.Start();
    t.Start();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
    t.Kill(0, TRUE);
    EXPECT_TRUE(t.killOutside);
    // Discarded by Start (a command queued while there was no thread) and by FlushCommands.
    std::string error;
    t.PostCommandNoLock(Core::CMD_USER, error);
    t.Start();
    EXPECT_TRUE(t.discardOutside);
    t.Shutdown();
    t.discardOutside = false;
    t.PostCommandNoLock(Core::CMD_USER, error); // no thread takes it
    t.FlushCommands();
    EXPECT_TRUE(t.discardOutside);
}

TEST(Thread, WaitsRunOnTheInstalledClock) {
    SimulatedTime time;
    // The command wait's time-out (command 1) comes after the tick of the clock, not before.
    FwWorker t;
    t.tick = 500;
    auto firstTick = t.firstTick.get_future();
    t.Start();
    EXPECT_TRUE(t.WaitForState(Core::STATE_RUNNING, -1));
    // The thread may wait more than once for its first tick (a wake-up left from the start command),
    // so the clock moves on until the tick has come.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (firstTick.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp) {
        ASSERT_TRUE(time.clock.WaitForWaiters(1, 10000));
        time.clock.Advance(100);
    }
    ASSERT_EQ(firstTick.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_GE(t.firstTickWaited, 500);
    t.Shutdown();

    // WaitStopRequest times out on the clock; a stop request ends it.
    struct Waiter : CThread {
        ~Waiter() override { StopAndWaitForEnd(); }
        DWORD ThreadHandler() override {
            timedOut = !WaitStopRequest(1000);
            returnedAt = TheClock().MonotonicMs();
            returned.Open();
            while (!WaitStopRequest(INFINITE)) {
            }
            return 0;
        }
        std::atomic<bool> timedOut{false};
        std::atomic<std::int64_t> returnedAt{-1};
        Gate returned;
    };
    Waiter w;
    const std::int64_t start = time.clock.MonotonicMs();
    w.Start();
    ASSERT_TRUE(time.clock.WaitForWaiters(1, 10000));
    time.clock.Advance(1000);
    w.returned.Wait();
    EXPECT_TRUE(w.timedOut);
    EXPECT_GE(w.returnedAt - start, 1000);
    DWORD code = 1;
    EXPECT_TRUE(w.Stop(code, -1));
    EXPECT_EQ(code, 0u);
}
