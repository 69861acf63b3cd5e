#pragma once
// Another holder of the cameras' port mutex, on a thread of its own, for the tests of what waits
// for it.

#include "camera/SettingsTable.h"
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace corvanta::test {

// Takes the port mutex before the constructor returns and keeps it until Release(), at most for
// `bound` (then lets go, so that a wait that never ends fails rather than hangs).
class PortMutexHolder {
public:
    explicit PortMutexHolder(std::chrono::seconds bound) {
        m_thread = std::thread([this, bound] {
            platform::CNamedMutex mutex;
            const bool locked =
                mutex.Create(kPortMutexName) == ERROR_SUCCESS && mutex.Lock(0) == WAIT_OBJECT_0;
            EXPECT_TRUE(locked);
            m_held.set_value();
            m_release.get_future().wait_for(bound);
            if (locked)
                mutex.Unlock();
        });
        m_held.get_future().wait();
    }
    ~PortMutexHolder() { Release(); }
    PortMutexHolder(const PortMutexHolder&) = delete;
    PortMutexHolder& operator=(const PortMutexHolder&) = delete;

    // Lets go of the mutex; back when the holder's thread has ended.
    void Release() {
        if (!m_thread.joinable())
            return;
        m_release.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_held, m_release;
    std::thread m_thread;
};

} // namespace corvanta::test
