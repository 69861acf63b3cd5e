#pragma once
// Base of the suite's worker threads: a thread with a queue of numbered commands, a state word
// and a bounded stop. A subclass implements ThreadHandler and, when it takes commands, sets
// m_commandsEnabled in its constructor. Its handler runs RunCommandLoop (ThreadCore.h):
//   WaitCommand(code, param, tick): CMD_TIMEOUT does the periodic work unless paused; CMD_START
//   puts CMD_RUN in front; CMD_RUN sets running unless paused; CMD_PAUSE sets paused; CMD_CONTINUE
//   leaves a pause (continuing, then CMD_RUN in front); CMD_STOP leaves the loop.
// A repeat of the newest queued command is dropped (the ATL variant keeps it).

#include "common/ThreadCore.h"

#include <string>

class CThread;

class CThreadException : public Internal::ThreadException<CThread> {
public:
    using ThreadException::ThreadException;
};

// The system's message for an error number, "" when it has none.
inline std::string FormatSystemError(DWORD error) {
    return Internal::SystemErrorText(error);
}

class CThread : public Internal::CThreadCore {
public:
    explicit CThread(void* owner = nullptr, int userValue = 0)
        : CThreadCore(owner, userValue, Internal::ThreadVariant::Framework) {}

    // Asks the thread to stop (command 7 when it takes commands) and waits for its end up to
    // n x 100 ms (-1: no limit, reported as StopAndWaitForEnd does; 0: not at all). TRUE with its
    // result when it ended; FALSE with 259 while it runs on. An object without a thread is only
    // cleaned up (TRUE).
    BOOL Stop(DWORD& exitCode, int n) {
        return StopAndWait(exitCode, n < 0 ? INFINITE : static_cast<DWORD>(n) * 100);
    }
    // Ends the thread as far as the object is concerned: a stop request, up to KILL_WAIT_MS for the
    // thread to honour it, then the thread is abandoned (see ThreadCore.h for what it may still do).
    // The stored exit code becomes exitCode and OnKill runs, outside the class lock. Abandoning
    // cannot fail, so quiet changes nothing here.
    void Kill(DWORD exitCode, BOOL quiet) { KillThread(exitCode); }

protected:
    [[noreturn]] void Raise(const std::string& text, int code) override {
        throw CThreadException(this, text, code);
    }
};
