#include "platform/NamedMutex.h"

#include "tests/platform/ProbeSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::CNamedMutex;
using namespace corvanta::test;

namespace {
const std::string kFree = "Global\\FreeTiltraxServiceShare{7D092729-8CA4-44bd-BE27-8CEDF1278522}";
}

TEST(NamedMutex, AnOwnerKilledWhileHoldingItHandsItToTheNextWaiterAsAbandoned) {
    Probe owner;
    ASSERT_EQ(owner.Ask("mutex-create 0 " + kFree), "ok existed=0");
    ASSERT_EQ(owner.Ask("mutex-lock 0 " + kFree), "lock 0");
    CNamedMutex mutex;
    ASSERT_EQ(mutex.Open(kFree), ERROR_SUCCESS);
    EXPECT_EQ(mutex.Lock(0), WAIT_TIMEOUT);

    std::atomic<DWORD> result{WAIT_FAILED};
    std::chrono::steady_clock::time_point acquired;
    std::thread waiter([&] {
        result = mutex.Lock(10000);
        acquired = std::chrono::steady_clock::now();
        mutex.Unlock();
    });
    auto killed = std::chrono::steady_clock::now();
    owner.Kill();
    waiter.join();
    EXPECT_EQ(result, WAIT_ABANDONED);
    EXPECT_LT(acquired - killed, std::chrono::milliseconds(100) + kLate);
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

TEST(NamedMutex, RecursiveForItsOwnerReleasedOnlyByItAndTimedWaitsEndOnTime) {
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
        EXPECT_LE(Since(start), std::chrono::milliseconds(ms) + kLate);
    }
    EXPECT_EQ(other.Ask("mutex-unlock " + name), "unlock 1");
    EXPECT_EQ(mutex.Lock(0), WAIT_OBJECT_0);
    EXPECT_TRUE(mutex.Unlock());
}
