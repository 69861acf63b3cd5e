#pragma once
// CMutex: a named mutex shared by every process of the data root (platform::CNamedMutex), owned by
// a thread and recursive for it.

#include "platform/NamedMutex.h"
#include "reporter/SyncObject.h"

#include <string>

class CMutex : public CSyncObject {
public:
    // Creates the mutex or opens the existing one; initiallyOwned makes the calling thread its owner
    // when this call created it. Throws the int 1 when it can be neither created nor opened (an
    // empty name included). The security attributes are not used: every object is the owner's only.
    CMutex(bool initiallyOwned, const std::string& name, const void* securityAttributes = nullptr);

    // Releases one level of the calling thread's ownership; false when it does not own the mutex.
    bool Unlock() override;
    bool IsOpen() const override { return m_mutex.IsOpen(); }

protected:
    DWORD Wait(DWORD timeoutMs) override;
    void ReleaseAbandoned() override;

private:
    platform::CNamedMutex m_mutex;
};
