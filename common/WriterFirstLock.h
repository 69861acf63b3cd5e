#pragma once
// A shared lock in which a waiting exclusive locker goes before later shared ones, so that readers
// who keep it busy never starve a writer. Waits: as long as the holders hold it.

#include <condition_variable>
#include <mutex>

class CWriterFirstLock {
public:
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_readers = 0;
    int m_writersWaiting = 0;
    bool m_writer = false;
};
