/*
 * One mutex guards the busy flag, the stop flag and the waiting count, and the condition variable
 * wakes waiters. Enter counts itself before checking the limit: with ten already waiting, an
 * eleventh reaches 11 and leaves at once. Leave wakes one waiter and Stop wakes them all.
 */
#include "recording/AlarmGate.h"

bool CAlarmGate::TryEnter() {
    std::lock_guard lock(m_mutex);
    if (m_busy || m_stopped)
        return false;
    m_busy = true;
    return true;
}

bool CAlarmGate::Enter() {
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    while (m_busy && !m_stopped) {
        if (m_waiting > kMaxWaiting) {
            --m_waiting;
            return false;
        }
        m_free.wait(lock);
    }
    --m_waiting;
    if (m_stopped)
        return false;
    m_busy = true;
    return true;
}

void CAlarmGate::Leave() {
    {
        std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    // Notified after unlocking, so the woken waiter does not block at once on the mutex.
    m_free.notify_one();
}

void CAlarmGate::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_free.notify_all();
}

bool CAlarmGate::IsBusy() const {
    std::lock_guard lock(m_mutex);
    return m_busy;
}

int CAlarmGate::Waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}
