#include "reporter/Mutex.h"
#include "reporter/SyncObjectLock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

TEST(SyncObjects, MissingObjectsRaiseTheirCodes) {
    int raised = 0;
    try {
        CMutex unnamed(false, "");
    } catch (int code) {
        raised = code;
    }
    EXPECT_EQ(raised, 1);
    raised = 0;
    try {
        SyncObjectLock lock(nullptr);
    } catch (int code) {
        raised = code;
    }
    EXPECT_EQ(raised, 2);
}

TEST(SyncObjects, ALockIsHeldUntilReleasedAndOthersTimeOut) {
    CMutex mutex(false, "reporter-option-lock");
    {
        SyncObjectLock lock(&mutex, true);
        EXPECT_TRUE(lock.IsLocked());
        // Another thread, even through another handle, does not get it meanwhile.
        auto other = std::async(std::launch::async, [] {
            CMutex same(false, "reporter-option-lock");
            SyncObjectLock lock(&same);
            return lock.Lock(50);
        });
        EXPECT_FALSE(other.get());
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(lock.Unlock()); // nothing held: free already
        EXPECT_TRUE(lock.Lock(0));
    } // released by the lock's end
    auto after = std::async(std::launch::async, [] {
        CMutex same(false, "reporter-option-lock");
        SyncObjectLock lock(&same);
        return lock.Lock(5000);
    });
    EXPECT_TRUE(after.get());
}

TEST(SyncObjects, AnAbandonedMutexIsNotCountedAsAcquiredAndIsNotKeptEither) {
    CMutex mutex(false, "reporter-abandoned"); // keeps the mutex alive throughout
    std::thread owner([] {
        CMutex mutex(false, "reporter-abandoned");
        EXPECT_TRUE(mutex.Lock(0));
        // Ends owning it: the next taker finds it abandoned.
    });
    owner.join();
    SyncObjectLock lock(&mutex);
    EXPECT_FALSE(lock.Lock(5000));
    EXPECT_FALSE(lock.IsLocked());
    // It was given back at once, so another thread gets it.
    auto other = std::async(std::launch::async, [] {
        CMutex same(false, "reporter-abandoned");
        return same.Lock(5000);
    });
    EXPECT_TRUE(other.get());
}
