#include "reporter/SyncObject.h"

bool CSyncObject::Lock(DWORD timeoutMs) {
    if (!IsOpen())
        return false;
    DWORD result = Wait(timeoutMs);
    if (result == WAIT_ABANDONED) {
        // Not counted as acquired, so nobody would ever release it: give it back at once, or the
        // object stays taken for the life of this thread.
        ReleaseAbandoned();
        return false;
    }
    return result == WAIT_OBJECT_0;
}
