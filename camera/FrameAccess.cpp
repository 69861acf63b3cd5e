#include "camera/FrameAccess.h"

#include "platform/Sanitizers.h"

#include <chrono>

BOOL CFrameAccess::Lock() {
#if CORVANTA_THREAD_SANITIZER
    // A wait on the steady clock is a clocklock, which ThreadSanitizer does not know (it would miss
    // the lock); its builds wait on the system clock.
    const auto until = std::chrono::system_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    return m_lock.try_lock_until(until) ? TRUE : FALSE;
#else
    return m_lock.try_lock_for(std::chrono::milliseconds(kLockWaitMs)) ? TRUE : FALSE;
#endif
}

void CFrameAccess::Unlock() {
    m_lock.unlock();
}
