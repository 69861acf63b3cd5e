/*
 * Holds a CSyncObject for a scope and tracks in one flag whether this lock owns it.
 */
#include "reporter/SyncObjectLock.h"

SyncObjectLock::SyncObjectLock(CSyncObject* object, bool lockNow) : m_object(object) {
    if (!m_object)
        throw 2;
    if (lockNow)
        Lock(INFINITE);
}

SyncObjectLock::~SyncObjectLock() {
    Unlock();
}

bool SyncObjectLock::Lock(DWORD timeoutMs) {
    m_acquired = m_object->Lock(timeoutMs);
    return m_acquired;
}

bool SyncObjectLock::Unlock() {
    // The flag clears only when the object reports a release, so a failed release still counts as
    // held.
    if (m_acquired && m_object->Unlock())
        m_acquired = false;
    return !m_acquired;
}
