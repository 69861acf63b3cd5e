#include "platform/NamedMutex.h"

#include "tests/platform/ProbeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::CNamedMutex;
using namespace corvanta::test;

namespace {
const std::string kFree = "Global\\FreeTiltraxServiceShare{7D092729-8CA4-44bd-BE27-8CEDF1278522}";

// Clock ticks since boot, the unit of a process's start time.
long BootTicks() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    long hz = sysconf(_SC_CLK_TCK);
    return now.tv_sec * hz + now.tv_nsec / (1000000000L / hz);
}
} // namespace

TEST(NamedMutex, AnOwnerKilledWhileHoldingItHandsItToTheNextWaiterAsAbandoned) {
    Probe owner;
    ASSERT_EQ(owner.Ask("mutex-create 0 " + kFree), "ok existed=0");
    ASSERT_EQ(owner.Ask("mutex-lock 0 " + kFree), "lock 0");
    CNamedMutex mutex;
    ASSERT_EQ(mutex.Open(kFree), ERROR_SUCCESS);
    EXPECT_EQ(mutex.Lock(0), WAIT_TIMEOUT);

    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] {
        result = mutex.Lock(10000);
        mutex.Unlock();
    });
    owner.Kill();
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED);
    // Afterwards it is an ordinary mutex again.
    EXPECT_EQ(mutex.Lock(0), WAIT_OBJECT_0);
    EXPECT_TRUE(mutex.Unlock());
}

TEST(NamedMutex, AThreadThatEndsOwningItAbandonsItEvenAfterClosingItsHandle) {
    std::thread([] {
        CNamedMutex mine;
        ASSERT_EQ(mine.Create("thread-owned"), ERROR_SUCCESS);
        EXPECT_EQ(mine.Lock(), WAIT_OBJECT_0);
        mine.Close(); // still owned: the process keeps the mutex for the thread
    }).join();
    CNamedMutex mutex;
    ASSERT_EQ(mutex.Open("thread-owned"), ERROR_SUCCESS);
    EXPECT_EQ(mutex.Lock(1000), WAIT_ABANDONED);
    EXPECT_TRUE(mutex.Unlock());
}

TEST(NamedMutex, RecursiveForItsOwnerReleasedOnlyByItAndTimedWaitsLastTheirTime) {
    const std::string name = "PORT_MUTEX_15DB5878";
    CNamedMutex mutex;
    EXPECT_EQ(mutex.Open(name), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(mutex.Create(name, true), ERROR_SUCCESS);
    EXPECT_FALSE(mutex.Existed());
    EXPECT_EQ(mutex.Lock(0), WAIT_OBJECT_0);
    EXPECT_EQ(mutex.Lock(), WAIT_OBJECT_0); // owned three times now

    Probe other;
    EXPECT_EQ(other.Ask("mutex-create 1 " + name), "ok existed=1"); // not made owner: it existed
    EXPECT_EQ(other.Ask("mutex-lock 0 " + name), "lock 258");
    EXPECT_EQ(other.Ask("mutex-unlock " + name), "unlock 0");
    std::thread([&] {
        EXPECT_FALSE(mutex.Unlock());
        EXPECT_EQ(mutex.Lock(0), WAIT_TIMEOUT);
    }).join();

    EXPECT_TRUE(mutex.Unlock());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_EQ(other.Ask("mutex-lock 0 " + name), "lock 258");
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());
    EXPECT_EQ(other.Ask("mutex-lock 0 " + name), "lock 0");

    for (DWORD ms : {50u, 200u}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(mutex.Lock(ms), WAIT_TIMEOUT);
        EXPECT_GE(Since(start), std::chrono::milliseconds(ms));
    }
    EXPECT_EQ(other.Ask("mutex-unlock " + name), "unlock 1");
    EXPECT_EQ(mutex.Lock(0), WAIT_OBJECT_0);
    EXPECT_TRUE(mutex.Unlock());
}

TEST(NamedMutex, AProcessThatGetsADeadOwnersPidDoesNotInheritItsOwnership) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for pid namespaces";
    // Each probe runs as pid 1 of a pid namespace of its own, so the second has the pid and thread id
    // of the first, which dies owning the mutex.
    const std::string name = "PORT_MUTEX_15DB5878";
    CNamedMutex mutex;
    ASSERT_EQ(mutex.Create(name), ERROR_SUCCESS); // keeps it alive between the probes
    auto start = [](ChildProcess& probe) {
        return probe.Start({"/usr/bin/unshare", "--pid", "--fork", "--kill-child", HelperPath("shmprobe")}) &&
               probe.WriteLine("pid") && probe.ReadLine() == std::optional<std::string>("pid 1");
    };
    auto ask = [](ChildProcess& probe, const std::string& command) {
        probe.WriteLine(command);
        return probe.ReadLine().value_or("<no answer>");
    };
    long firstStarted = 0;
    {
        ChildProcess first;
        if (!start(first))
            GTEST_SKIP() << "no pid namespaces here";
        firstStarted = BootTicks();
        ASSERT_EQ(ask(first, "mutex-create 0 " + name), "ok existed=1");
        ASSERT_EQ(ask(first, "mutex-lock 0 " + name), "lock 0");
        first.WriteLine("exit"); // ends owning it
        ASSERT_EQ(first.Wait(), std::optional<int>(0));
    }
    // The kernel tells processes apart by start time in clock ticks: the next one starts a tick later.
    while (BootTicks() <= firstStarted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ChildProcess second;
    ASSERT_TRUE(start(second));
    EXPECT_EQ(ask(second, "mutex-create 0 " + name), "ok existed=1");
    EXPECT_EQ(ask(second, "mutex-lock 0 " + name), "lock " + std::to_string(WAIT_ABANDONED));
    EXPECT_EQ(mutex.Lock(0), WAIT_TIMEOUT); // the second really holds it
    second.WriteLine("exit");
    second.Wait();
}

// Threads of one process that each open, take, release and close their own handle, as short edits
// under a shared mutex do: no two are ever inside at once, including while the last handle of the
// process closes and the next thread opens the name again.
TEST(NamedMutex, ThreadsWithHandlesOfTheirOwnExcludeEachOther) {
    constexpr int kThreads = 4, kRounds = 300;
    int inside = 0, most = 0, done = 0;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CNamedMutex mutex;
                if (mutex.Create("thread-edits") != ERROR_SUCCESS || mutex.Lock(10000) != WAIT_OBJECT_0) {
                    ++failures;
                    continue;
                }
                most = std::max(most, ++inside);
                const int seen = done;
                std::this_thread::yield();
                done = seen + 1;
                --inside;
                EXPECT_TRUE(mutex.Unlock());
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(done, kThreads * kRounds);
}
