/*
 * A shared mutex built on one std::mutex and one condition variable: a waiting writer raises
 * m_writersWaiting, which keeps new readers out until it has taken the lock.
 */
#include "common/WriterFirstLock.h"

void CWriterFirstLock::lock() {
    std::unique_lock guard(m_mutex);
    ++m_writersWaiting;
    m_changed.wait(guard, [this] { return !m_writer && m_readers == 0; });
    --m_writersWaiting;
    m_writer = true;
}

void CWriterFirstLock::unlock() {
    {
        std::lock_guard guard(m_mutex);
        m_writer = false;
    }
    m_changed.notify_all();
}

void CWriterFirstLock::lock_shared() {
    std::unique_lock guard(m_mutex);
    m_changed.wait(guard, [this] { return !m_writer && m_writersWaiting == 0; });
    ++m_readers;
}

void CWriterFirstLock::unlock_shared() {
    bool last = false;
    {
        std::lock_guard guard(m_mutex);
        // Only the last reader notifies, since writers wait for zero readers and readers never
        // wait on other readers.
        last = --m_readers == 0;
    }
    if (last)
        m_changed.notify_all();
}
