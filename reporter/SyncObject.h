#pragma once
// CSyncObject: the base of the reporter's framework-free synchronisation objects (see Mutex.h and
// SyncObjectLock.h). It stands for one kernel object; the kinds derived from it say how to wait
// for and release theirs.

#include "platform/WinTypes.h"

class CSyncObject {
public:
    CSyncObject() = default;
    virtual ~CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    // Waits for the object: true only when it was signalled, false on time-out, on abandonment and
    // without an object. Waits at most timeoutMs (INFINITE: until the object is signalled or its
    // owner dies, which hands it on).
    bool Lock(DWORD timeoutMs = INFINITE);
    // The kind's release; false when it did not release.
    virtual bool Unlock() = 0;
    virtual bool IsOpen() const = 0;

protected:
    // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED; waits at most timeoutMs.
    virtual DWORD Wait(DWORD timeoutMs) = 0;
    // Gives back what an abandoned wait handed over (the caller was told it did not get it).
    virtual void ReleaseAbandoned() {}
};
