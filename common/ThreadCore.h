#pragma once
// What CThread and ThreadATL::CThread share: the thread, its command queue, the state word, the
// start/stop/kill protocol and the synchronisation tags. The two variants differ only in a few
// rules (see Thread.h and ThreadATL.h).
//
// Nothing ends a thread safely from outside on Linux, so a kill is cooperative: the thread is asked
// to stop (its command waits return the stop command, IsStopRequested turns TRUE), given
// KILL_WAIT_MS to end, and otherwise abandoned: the object forgets it and can start again, while
// the abandoned thread runs on unobserved until its handler returns. Whatever the handler still
// does with its object afterwards is on the handler: owners stop a thread before destroying it.

#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <string>

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

namespace Internal {

// Threads whose objects name the same tag share one critical section.
struct SyncTag {
    std::string name;
    std::shared_ptr<std::recursive_mutex> section;
    int count = 0;
};
using SyncTagList = std::list<SyncTag>;

// The process-wide lock of all thread objects (recursive: OnKill and OnDiscardCommand run under it
// and may call back into thread objects). It lives until the process ends, also for threads that
// are still running while static objects are destroyed.
std::recursive_mutex& ThreadClassLock();

class AutoResetEvent;
struct ThreadControl;

// The exception of a thread variant: the thread that raised it, the text and the code (1 thread
// not made, 2 "Thread is already started!", 3 kill failed, 4 event not made, 5 event not set).
template <class Thread> class ThreadException : public std::exception {
public:
    explicit ThreadException(Thread* thread) : m_thread(thread) {}
    ThreadException(Thread* thread, std::string text, int code)
        : m_thread(thread), m_text(std::move(text)), m_code(code) {}
    Thread* GetThread() const { return m_thread; }
    const std::string& GetText() const { return m_text; }
    int GetCode() const { return m_code; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    Thread* m_thread = nullptr;
    std::string m_text;
    int m_code = 0;
};

// The system's message for an error number, "" when it has none.
std::string SystemErrorText(DWORD error);

enum class ThreadVariant { Framework, Atl };

class CThreadCore {
public:
    // Command codes of the queue; the subclass's own start at CMD_USER.
    static constexpr UINT CMD_TIMEOUT = 1; // produced by WaitCommand, never queued
    static constexpr UINT CMD_START = 2;
    static constexpr UINT CMD_RUN = 3;
    static constexpr UINT CMD_PAUSE = 4;
    static constexpr UINT CMD_CONTINUE = 5;
    static constexpr UINT CMD_STOP = 7;
    static constexpr UINT CMD_USER = 8;
    // States of the state word.
    static constexpr int STATE_STARTED = 0;
    static constexpr int STATE_IDLE = 1;
    static constexpr int STATE_RUNNING = 2;
    static constexpr int STATE_PAUSED = 3;
    static constexpr int STATE_CONTINUING = 4;
    // How long a kill waits for the thread to honour the stop request before abandoning it.
    static constexpr DWORD KILL_WAIT_MS = 500;

    virtual ~CThreadCore();
    CThreadCore(const CThreadCore&) = delete;
    CThreadCore& operator=(const CThreadCore&) = delete;

    void SetOwner(void* owner, int userValue);
    void GetOwner(void*& owner, int& userValue) const;
    // No lock: the handler writes the state, owners read it.
    void SetState(int state);
    int GetState() const { return m_state.load(); }
    void SetStackSize(DWORD bytes) { m_stackSize = bytes; }
    DWORD GetStackSize() const { return m_stackSize; }
    // Priorities are the THREAD_PRIORITY_ values, kept as the thread's nice value; raising a
    // thread above normal needs privileges and fails without them.
    BOOL SetPriority(int priority);
    int GetPriority() const;
    // Non-null while the object has a thread.
    const void* GetHandle() const;
    // Kernel id of the thread, 0 without one.
    DWORD GetThreadId() const;
    // STILL_ACTIVE (259) while the thread runs, then its result; 0xFFFFFFFE before the first run.
    DWORD GetExitCode() const;
    // The object has a thread that has not ended (a result of 259 does not make it look alive).
    BOOL IsAlive() const;
    // Checks every 100 ms, at most n times (-1: no limit), while there is a thread, until the state
    // equals the one given.
    BOOL WaitForState(int state, int n);

    // Queues a command and wakes the thread; nothing happens without a thread.
    void PostCommand(UINT code, void* param = nullptr);
    // Caller holds the class lock (or not: the lock is recursive). Queues unless commands are
    // disabled, there is no event or the code is 0; the variant decides about repeats.
    BOOL PostCommandNoLock(UINT code, std::string& error, void* param = nullptr);
    void PostRun() { PostCommand(CMD_RUN); }
    void PostPause() { PostCommand(CMD_PAUSE); }
    void PostContinue() { PostCommand(CMD_CONTINUE); }
    // Puts a command before all others without waking the thread (the handler uses it for itself).
    BOOL PostCommandFront(UINT code, void* param = nullptr);
    // Takes the oldest command; FALSE when there is none.
    BOOL GetCommand(UINT& code, void*& param);
    // The oldest command, waiting up to timeoutMs (INFINITE allowed) for one; CMD_TIMEOUT when none
    // came. Returns at once with code 0 when commands are disabled.
    void WaitCommand(UINT& code, void*& param, DWORD timeoutMs);
    // Hands every queued command to OnDiscardCommand, oldest first, and empties the queue.
    void FlushCommands();
    BOOL CreateEvent(std::string& error);
    void CloseEvent();

    // Raises the variant's exception: code 2 when the thread is alive, 1 when no thread could be made.
    void Start();
    // Forgets the thread, state idle, discards the queue.
    void Reset();

    // Inside the handler: whether the owner asked the thread to stop or kill it.
    BOOL IsStopRequested() const;
    // Inside the handler: waits up to timeoutMs for a stop request; TRUE when there is one.
    BOOL WaitStopRequest(DWORD timeoutMs) const;

    // Tags act only while the use-tag flag is set.
    const SyncTag* FindSyncTag(const std::string& name) const;
    void AcquireSyncTag();
    void ReleaseSyncTag();
    void LockSyncTag();
    void UnlockSyncTag();

protected:
    // The ATL variant queues repeats of the newest command; each variant has its own tag list.
    CThreadCore(void* owner, int userValue, ThreadVariant variant);
    static void ReleaseAllSyncTags(ThreadVariant variant);

    virtual DWORD ThreadHandler() = 0;
    virtual void OnKill() {}
    virtual void OnDiscardCommand(UINT code, void* param) {}
    // Throws the variant's exception.
    [[noreturn]] virtual void Raise(const std::string& text, int code) = 0;

    // The state changes every handler makes for run, pause and continue (continue resumes a paused
    // thread by queueing run in front); true when the command was one of the three.
    bool HandleRunPauseContinue(UINT command);

    // Queues the stop command, waits up to maxWaitMs (INFINITE: no limit) for the end.
    BOOL StopAndWait(DWORD& exitCode, DWORD maxWaitMs);
    // Stop request, bounded wait, then abandon; the stored exit code becomes exitCode.
    void KillThread(DWORD exitCode);

    BOOL m_commandsEnabled = FALSE;
    BOOL m_useTag = FALSE;
    std::string m_tagName;

private:
    static void ThreadProc(CThreadCore* self, std::shared_ptr<ThreadControl> control);
    void OnThreadExit(DWORD result);
    void StoreState(int state);
    BOOL IsAliveNoLock() const { return m_control != nullptr; }
    // The calling thread is this object's thread that was killed or abandoned.
    bool CallerMustStop() const;
    bool CallerIsAbandoned() const;
    std::shared_ptr<ThreadControl> CallerControl() const;
    std::shared_ptr<std::recursive_mutex> TagSection() const;

    void* m_owner = nullptr;
    int m_userValue = 0;
    SyncTagList& m_tags;
    const bool m_queueRepeats;
    bool m_holdsTag = false;
    std::string m_heldTagName;
    std::shared_ptr<std::recursive_mutex> m_tagSection;
    std::shared_ptr<ThreadControl> m_control;
    std::shared_ptr<AutoResetEvent> m_event;
    DWORD m_stackSize = 0;
    DWORD m_exitCode = 0xFFFFFFFE;
    std::atomic<int> m_state{STATE_IDLE};
    std::deque<std::pair<UINT, void*>> m_commands;
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
};

} // namespace Internal
