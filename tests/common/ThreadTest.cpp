#include "common/Thread.h"
#include "common/ThreadATL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Core = Internal::CThreadCore;
using Clock = std::chrono::steady_clock;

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
            this->WaitCommand(code, param, tick);
            switch (code) {
            case Core::CMD_TIMEOUT:
                if (this->GetState() != Core::STATE_PAUSED && ticks++ == 0)
                    firstTick.set_value();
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
    Slow<CThread> t;
    t.result = 3;
    DWORD code = 0;
    EXPECT_TRUE(t.Stop(code, 0)); // no thread: only cleaned up
    EXPECT_EQ(code, 0xFFFFFFFEu);
    t.Start();
    EXPECT_FALSE(t.Stop(code, 0));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(t.Stop(code, 1));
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

    // The ATL variant gives up after 20 checks.
    Slow<ThreadATL::CThread> atl;
    atl.Start();
    EXPECT_FALSE(atl.Stop(code));
    EXPECT_EQ(code, STILL_ACTIVE);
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

TEST(Thread, KillAbandonsAStuckThreadWithinItsBoundAndTheObjectStaysUsable) {
    Stuck t;
    t.Start();
    t.entered.Wait();

    auto before = Clock::now();
    t.Kill(5, TRUE);
    auto took = Clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(Core::KILL_WAIT_MS) + std::chrono::seconds(5));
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
