#pragma once
// What CThread and ThreadATL::CThread share: the thread, its command queue, the state word, the
// start/stop/kill protocol and the synchronisation tags. The two variants differ only in a few
// rules (see Thread.h and ThreadATL.h).
//
// Lifetimes (an object is never freed while its thread can still touch it):
// 1. The thread enters ThreadHandler only after Start has returned. Start a thread on a fully
//    constructed object, never from a constructor.
// 2. A derived class ends its thread in its own destructor with StopAndWaitForEnd (or
//    Stop(code, -1)): a handler must never run while the derived part is being destroyed. The base
//    destructor is the last net: a thread that has not entered its handler by then never enters it;
//    one that has is asked to stop and waited for without a bound (sound only for a handler that no
//    longer touches its object). Both waits write a line to stderr every SLOW_END_REPORT_MS while
//    the thread runs on.
// 3. Only an explicit Kill abandons a thread. Nothing ends a thread safely from outside on Linux, so
//    a kill is cooperative: the thread is asked to stop (its command calls answer the stop command,
//    IsStopRequested turns TRUE), given KILL_WAIT_MS to end, and otherwise abandoned: the object
//    forgets it and may be started again. The state the run needs to end (its event, its stop
//    request) is kept alive by the thread itself, so ending never touches the object, and while the
//    object lives the abandoned handler's calls are answered from its run (the command calls answer
//    stop, SetState/GetState use a state word of their own). An object may be destroyed after a
//    kill only when its handler no longer touches it: a handler that may outlive a kill keeps what
//    it uses in shared ownership with its thread and asks IsRunAbandoned, which reads only the run.
// 4. OnKill and OnDiscardCommand run outside the class lock.
//
// Waits and their bounds, all measured on the installed clock (common/Clock.h), so tests drive them
// with a simulated clock: WaitCommand and WaitStopRequest their time-out; Stop n x 100 ms (the ATL
// variant 2 s); WaitForState n x 100 ms; Kill KILL_WAIT_MS; StopAndWaitForEnd and the destructor no
// bound (reported, see 2). GetThreadId, SetPriority and GetPriority wait for a new thread to record
// its id, which is the first thing it does.

#include "platform/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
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

// The process-wide lock of all thread objects (recursive: the queue calls nest under it). It lives
// until the process ends, also for threads that are still running while static objects are
// destroyed.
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
    // How often a wait without a bound for a thread's end reports that it runs on.
    static constexpr DWORD SLOW_END_REPORT_MS = 5000;

    virtual ~CThreadCore();
    CThreadCore(const CThreadCore&) = delete;
    CThreadCore& operator=(const CThreadCore&) = delete;

    void SetOwner(void* owner, int userValue);
    void GetOwner(void*& owner, int& userValue) const;
    // The handler writes the state, owners read it without a lock.
    void SetState(int state);
    int GetState() const;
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
    // Empties the queue, then hands every command it held to OnDiscardCommand, oldest first.
    void FlushCommands();
    BOOL CreateEvent(std::string& error);
    void CloseEvent();

    // Raises the variant's exception: code 2 when the thread is alive, 1 when no thread could be made.
    void Start();
    // Forgets the thread (abandoning one that runs), state idle, discards the queue.
    void Reset();
    // Asks the thread to stop and waits for its end without a bound, reporting a thread that is slow
    // to end (see the lifetimes above); its result, or the stored exit code without a thread. From
    // the thread itself it only asks. Derived destructors call it first.
    DWORD StopAndWaitForEnd();

    // Inside the handler: whether the owner asked the thread to stop or kill it.
    BOOL IsStopRequested() const;
    // Inside the handler: waits up to timeoutMs for a stop request; TRUE when there is one.
    BOOL WaitStopRequest(DWORD timeoutMs) const;
    // Inside the handler: TRUE once a kill abandoned the calling thread. It reads only the thread's
    // own run, so it may be asked when the object may be gone already.
    static BOOL IsRunAbandoned();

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
    // A command was queued; runs under the class lock, so it may only signal (a thread that waits
    // on something else besides its queue wakes by it).
    virtual void OnCommandQueued() {}
    // Throws the variant's exception.
    [[noreturn]] virtual void Raise(const std::string& text, int code) = 0;

    // The state changes every handler makes for run, pause and continue (continue resumes a paused
    // thread by queueing run in front); true when the command was one of the three.
    bool HandleRunPauseContinue(UINT command);

    // What a handler's command callback did with a command: all of it, nothing (the loop gives the
    // usual answer), or end the loop.
    enum class LoopReply { Handled, Default, Stop };
    // Waits for the next command (CMD_TIMEOUT when none came).
    using LoopWait = std::function<void(UINT& code, void*& param)>;
    // The periodic work; false ends the loop.
    using LoopTick = std::function<bool()>;
    using LoopCommand = std::function<LoopReply(UINT code, void* param)>;

    // The worker command loop every handler runs. Before each wait it ends when a kill abandoned the
    // run (the object may be gone by then). CMD_TIMEOUT runs onTick unless the state is paused.
    // Every other command goes to onCommand first (either callback may be empty); CMD_STOP ends the
    // loop whatever it replies. What onCommand leaves to the loop gets the usual answer: CMD_START
    // queues CMD_RUN in front, run, pause and continue as HandleRunPauseContinue, others are
    // dropped. The wait is WaitCommand with timeoutMs, read before every wait so the callbacks may
    // change it, or a wait of the handler's own.
    void RunCommandLoop(const DWORD& timeoutMs, const LoopTick& onTick, const LoopCommand& onCommand);
    void RunCommandLoop(const LoopWait& wait, const LoopTick& onTick, const LoopCommand& onCommand);

    // Queues the stop command, waits up to maxWaitMs (INFINITE: no limit, reported as in
    // StopAndWaitForEnd) for the end.
    BOOL StopAndWait(DWORD& exitCode, DWORD maxWaitMs);
    // Stop request, a wait of KILL_WAIT_MS, then abandon; the stored exit code becomes exitCode and
    // OnKill runs.
    void KillThread(DWORD exitCode);

    BOOL m_commandsEnabled = FALSE;
    BOOL m_useTag = FALSE;
    std::string m_tagName;

private:
    using Commands = std::deque<std::pair<UINT, void*>>;

    static void ThreadProc(CThreadCore* self, std::shared_ptr<ThreadControl> control);
    void OnThreadExit(DWORD result);
    void StoreState(int state);
    BOOL IsAliveNoLock() const { return m_control != nullptr; }
    // The run of the calling thread when it is this object's thread (also an abandoned one); such a
    // run is answered from its own control, never from a freed object.
    ThreadControl* OwnRun() const;
    // Under the class lock: true when the caller is this object's thread and was abandoned.
    bool CallerIsAbandoned() const;
    std::shared_ptr<ThreadControl> CallerControl() const;
    std::shared_ptr<std::recursive_mutex> TagSection() const;
    // Under the class lock: forgets (abandons) the thread and returns the commands it discarded.
    Commands ResetLocked();
    void Abandon(ThreadControl& control);
    Commands TakeCommands();
    // Without the class lock.
    void Deliver(Commands& discarded);
    // Waits for the run's end (or its abandonment) without a bound, reporting a slow one.
    static void WaitForEnd(ThreadControl& control);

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
    Commands m_commands;
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
};

} // namespace Internal
