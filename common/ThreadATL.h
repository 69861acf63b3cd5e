#pragma once
// The lighter worker-thread base of the programs built on the template library (and of the head
// notification pipe thread). The same queue, states and protocol as CThread, except: a repeat of
// the newest command is queued again; Stop without a count waits at most 2 s; Kill always leaves exit code 0;
// WaitUntilRunning, PostStop and PostRunFront; the tag list can be emptied at program end.
// Subclass commands start at 9 in these programs.

#include "common/ThreadCore.h"

#include <string>

namespace ThreadATL {

class CThread;

class CThreadException : public Internal::ThreadException<CThread> {
public:
    using ThreadException::ThreadException;
};

inline std::string FormatSystemError(DWORD error) {
    return Internal::SystemErrorText(error);
}

class CThread : public Internal::CThreadCore {
public:
    explicit CThread(void* owner = nullptr, int userValue = 0)
        : CThreadCore(owner, userValue, Internal::ThreadVariant::Atl) {}

    // Queues the stop command and waits up to 20 x 100 ms for the end.
    BOOL Stop(DWORD& exitCode) { return StopAndWait(exitCode, 20 * 100); }
    // As Stop, checking every 100 ms whether the thread ended, at most n times (-1: no limit,
    // reported as StopAndWaitForEnd does; 0: not at all). TRUE with its result when it ended; FALSE
    // with 259 while it runs on. Waits at most n x 100 ms.
    BOOL Stop(DWORD& exitCode, int n) {
        return StopAndWait(exitCode, n < 0 ? INFINITE : static_cast<DWORD>(n) * 100);
    }
    // As CThread::Kill with exit code 0.
    void Kill(BOOL quiet = FALSE) { KillThread(0); }
    // Checks every 100 ms, at most 50 times, while there is a thread, for the running state.
    BOOL WaitUntilRunning() { return WaitForState(STATE_RUNNING, 50); }
    // Queues the stop command when there is a thread.
    void PostStop() { PostCommand(CMD_STOP); }
    // Puts the run command before all others; FALSE without a thread or with commands disabled.
    BOOL PostRunFront() { return PostCommandFront(CMD_RUN); }
    // At program end: forgets every tag.
    static void ReleaseAllSyncTags() { CThreadCore::ReleaseAllSyncTags(Internal::ThreadVariant::Atl); }

protected:
    [[noreturn]] void Raise(const std::string& text, int code) override {
        throw CThreadException(this, text, code);
    }
};

} // namespace ThreadATL
