#pragma once
// CFrameAccess: the camera's frame lock and the count of frame reads under way. The lock guards the
// changes of the capture object (its making, its preview rebuilt, its end), which the GUI thread
// makes, and the moment a frame read takes the object's current picture (IFrameSource::CurrentFrame):
// it is never held across a wait, a dialog or a message to the cell, so a read waits at most for
// one change. The lock is recursive: a change may run inside another (an opening that fails closes
// the camera again).

#include "platform/WinTypes.h"

#include <atomic>
#include <mutex>

class CFrameAccess {
public:
    // Lock waits at most this long; a lock not taken by then fails.
    static constexpr int kLockWaitMs = 5000;

    BOOL Lock();
    void Unlock();

    // A frame read under way, from its start (before its wait for the lock) to its end.
    class CReading {
    public:
        explicit CReading(CFrameAccess& access) : m_access(access) { ++m_access.m_reading; }
        ~CReading() { --m_access.m_reading; }
        CReading(const CReading&) = delete;
        CReading& operator=(const CReading&) = delete;

    private:
        CFrameAccess& m_access;
    };
    bool IsGrabbing() const { return m_reading > 0; }

private:
    std::recursive_timed_mutex m_lock;
    std::atomic<int> m_reading{0};
};
