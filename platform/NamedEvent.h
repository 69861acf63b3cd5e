#pragma once
// A named event shared by every process of the data root (CreateEvent / OpenEvent, SetEvent,
// ResetEvent, WaitForSingleObject, WaitForMultipleObjects, MsgWaitForMultipleObjects):
//   - manual-reset: Set releases every waiter and the event stays set until Reset;
//   - auto-reset: Set releases exactly one waiter, or stays set until one wait takes it;
//   - waits on one event or on several (which one ended the wait), with a time limit, and a wait
//     that keeps the calling thread's Qt events flowing (timers, queued calls, windows);
//   - lives while any process holds it; names and access as for CNamedMapping (owner-only files).
// One object may be used by several threads at once.

#include "platform/WinTypes.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

namespace Internal {
class SharedObject;
struct Bell;
} // namespace Internal

class CNamedEvent {
public:
    CNamedEvent();
    ~CNamedEvent();
    CNamedEvent(CNamedEvent&&) noexcept;
    CNamedEvent& operator=(CNamedEvent&&) noexcept;
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    // Creates the event or opens the existing one (Existed() tells which; an existing event keeps
    // its own reset mode and state). Errors: ERROR_INVALID_NAME, ERROR_INVALID_HANDLE (the name
    // belongs to a mapping or a mutex), or the system's error.
    LONG Create(std::string_view name, bool manualReset, bool initiallySet);
    // Opens an existing event only: ERROR_FILE_NOT_FOUND when there is none.
    LONG Open(std::string_view name);
    void Close();

    bool IsOpen() const { return m_object != nullptr; }
    bool Existed() const { return m_existed; }

    bool Set();
    bool Reset();
    // WAIT_OBJECT_0 (signalled; an auto-reset event is taken), WAIT_TIMEOUT or WAIT_FAILED (closed).
    // Waits at most timeoutMs (INFINITE: until it is set).
    DWORD Wait(DWORD timeoutMs = INFINITE);

    // Waits until any of the events is set: WAIT_OBJECT_0 + the index of the one that ended the wait
    // (the lowest index when several are set; only that one is taken if it resets automatically),
    // WAIT_TIMEOUT, or WAIT_FAILED (no events, one closed, or events of different data roots).
    // Waits at most timeoutMs (INFINITE: until one is set).
    static DWORD WaitAny(std::span<CNamedEvent* const> events, DWORD timeoutMs = INFINITE);
    // The same wait, while the calling thread goes on handling its Qt events (it runs a nested event
    // loop; the wait itself happens on a helper thread). Without a QCoreApplication it is WaitAny.
    // It ends with WAIT_FAILED when the application or the calling QThread quits meanwhile (or has
    // quit already): a loop ended that way cannot run again. Waits at most timeoutMs (INFINITE: until
    // one is set or the quit).
    static DWORD WaitAnyPumping(std::span<CNamedEvent* const> events, DWORD timeoutMs = INFINITE);

private:
    // The records of events that all lie in one data root, and their folder's bell; null otherwise.
    static Internal::Bell* Gather(std::span<CNamedEvent* const> events, std::vector<void*>& records);
    LONG Acquire(std::string_view name, bool create, bool manualReset, bool initiallySet);

    std::shared_ptr<Internal::SharedObject> m_object;
    bool m_existed = false;
};

} // namespace platform
