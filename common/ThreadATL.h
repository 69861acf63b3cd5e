#pragma once
// The lighter worker-thread base of the programs built on the template library (and of the head
// notification pipe thread). The same queue, states and protocol as CThread, except: a repeat of
// the newest command is queued again; Stop waits at most 2 s; Kill always leaves exit code 0;
// WaitUntilRunning, PostStop and PostRunFront; the tag list can be emptied at program end.
// Subclass commands start at 9 in these programs.

#include "common/ThreadCore.h"

#include <exception>
#include <string>

namespace ThreadATL {

class CThread;

class CThreadException : public std::exception {
public:
    explicit CThreadException(CThread* thread) : m_thread(thread) {}
    CThreadException(CThread* thread, std::string text, int code)
        : m_thread(thread), m_text(std::move(text)), m_code(code) {}
    CThread* GetThread() const { return m_thread; }
    const std::string& GetText() const { return m_text; }
    int GetCode() const { return m_code; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    CThread* m_thread = nullptr;
    std::string m_text;
    int m_code = 0;
};

std::string FormatSystemError(DWORD error);

class CThread : public Internal::CThreadCore {
public:
    explicit CThread(void* owner = nullptr, int userValue = 0);

    // Queues the stop command and checks for the end every 100 ms, at most 20 times.
    BOOL Stop(DWORD& exitCode);
    // As CThread::Kill with exit code 0.
    void Kill(BOOL quiet = FALSE);
    // Checks every 100 ms, at most 50 times, while there is a thread, for the running state.
    BOOL WaitUntilRunning();
    // Queues the stop command when there is a thread.
    void PostStop();
    // Puts the run command before all others; FALSE without a thread or with commands disabled.
    BOOL PostRunFront();
    // At program end: forgets every tag.
    static void ReleaseAllSyncTags();

protected:
    [[noreturn]] void Raise(const std::string& text, int code) override;
};

} // namespace ThreadATL
