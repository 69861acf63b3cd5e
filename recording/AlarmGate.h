#pragma once
// The busy flag of one alarm kind with its waiting count: one sending at a time. The e-mail alarm
// drops an alarm that finds it busy; the pager and FTP alarms wait their turn unless more than
// `kMaxWaiting` wait already. Stop (program end) wakes every waiter and refuses further entries.
//
// Waits: Enter waits until the running sender leaves, which its own time limits bound.

#include <condition_variable>
#include <mutex>

class CAlarmGate {
public:
    static constexpr int kMaxWaiting = 10;

    // Takes the flag when it is clear; false at once when it is set.
    bool TryEnter();
    // Waits for the flag and takes it; false when more than kMaxWaiting others wait, or on Stop.
    bool Enter();
    void Leave();
    void Stop();
    bool IsBusy() const;
    int Waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_free;
    bool m_busy = false;
    bool m_stopped = false;
    int m_waiting = 0;
};
