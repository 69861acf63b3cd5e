#pragma once
// SyncObjectLock: takes a CSyncObject for a scope and remembers whether it got it; a lock that is
// still held when this object goes is released then.

#include "reporter/SyncObject.h"

class SyncObjectLock {
public:
    // Throws the int 2 without an object. lockNow takes it at once, waiting as Lock(INFINITE) does.
    explicit SyncObjectLock(CSyncObject* object, bool lockNow = false);
    ~SyncObjectLock();
    SyncObjectLock(const SyncObjectLock&) = delete;
    SyncObjectLock& operator=(const SyncObjectLock&) = delete;

    // The object's answer, kept as the acquired flag. Waits at most timeoutMs (see CSyncObject).
    bool Lock(DWORD timeoutMs = INFINITE);
    // Releases a lock it holds; true when it holds none afterwards.
    bool Unlock();
    bool IsLocked() const { return m_acquired; }

private:
    CSyncObject* m_object = nullptr;
    bool m_acquired = false;
};
