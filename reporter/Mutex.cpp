/*
 * Forwards CMutex's calls to the platform named mutex; a failed create throws the int 1.
 */
#include "reporter/Mutex.h"

CMutex::CMutex(bool initiallyOwned, const std::string& name, const void* /*securityAttributes*/) {
    if (m_mutex.Create(name, initiallyOwned) != ERROR_SUCCESS)
        throw 1;
}

bool CMutex::Unlock() {
    return m_mutex.Unlock();
}

DWORD CMutex::Wait(DWORD timeoutMs) {
    return m_mutex.Lock(timeoutMs);
}

void CMutex::ReleaseAbandoned() {
    // Releases an abandoned mutex with the same unlock as Unlock, ignoring its result.
    m_mutex.Unlock();
}
