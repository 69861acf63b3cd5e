#pragma once
// A named mutex shared by every process of the data root (CreateMutex / OpenMutex, WaitForSingleObject,
// ReleaseMutex):
//   - owned by a thread, recursive for its owner, released only by its owner;
//   - Lock waits without limit (INFINITE), not at all (0) or up to a time;
//   - robust: when its owning thread or process dies, the next Lock gets it and answers
//     WAIT_ABANDONED instead of WAIT_OBJECT_0 (whatever it guarded may be half-written);
//   - lives while any process holds it; names and access as for CNamedMapping (owner-only files).
// One object may be used by several threads at once; each thread owns or waits on its own.

#include "platform/WinTypes.h"

#include <memory>
#include <string_view>

namespace platform {

namespace Internal {
class SharedObject;
}

class CNamedMutex {
public:
    CNamedMutex();
    ~CNamedMutex();
    CNamedMutex(CNamedMutex&&) noexcept;
    CNamedMutex& operator=(CNamedMutex&&) noexcept;
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Creates the mutex or opens the existing one (Existed() tells which). initialOwner makes the
    // calling thread its owner only when this call created it. Errors: ERROR_INVALID_NAME,
    // ERROR_INVALID_HANDLE (the name belongs to a mapping or an event), ERROR_ACCESS_DENIED (a
    // folder of the data root refused, see DataRootProblem), or the system's error. Like every
    // open and close of a named object it waits for the ones other processes are doing in the same
    // data root (a few file operations each, under the folder's lock).
    LONG Create(std::string_view name, bool initialOwner = false);
    // Opens an existing mutex only: ERROR_FILE_NOT_FOUND when there is none.
    LONG Open(std::string_view name);
    // Closes the handle. While a thread of this process still owns the mutex, the process keeps it
    // (as its owner's thread does on Windows): it is abandoned when that thread ends.
    void Close();

    bool IsOpen() const { return m_object != nullptr; }
    bool Existed() const { return m_existed; }

    // WAIT_OBJECT_0 (owned), WAIT_ABANDONED (owned; the previous owner died holding it),
    // WAIT_TIMEOUT, or WAIT_FAILED (closed). Waits at most timeoutMs (INFINITE: until the owner
    // releases it or dies).
    DWORD Lock(DWORD timeoutMs = INFINITE);
    // Gives up one level of ownership; false when the calling thread does not own the mutex.
    bool Unlock();

private:
    LONG Acquire(std::string_view name, bool create, bool initialOwner);

    std::shared_ptr<Internal::SharedObject> m_object;
    bool m_existed = false;
};

} // namespace platform
