#include "common/ThreadCore.h"

#include "common/Clock.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstdio>

namespace Internal {

std::recursive_mutex& ThreadClassLock() {
    // Never destroyed: abandoned threads may still take it while the process exits.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::string SystemErrorText(DWORD error) {
    return platform::SystemErrorText(static_cast<int>(error));
}

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

SyncTagList& Tags(ThreadVariant variant) {
    // Never destroyed, like the class lock.
    static auto* framework = new SyncTagList;
    static auto* atl = new SyncTagList;
    return variant == ThreadVariant::Atl ? *atl : *framework;
}

int NiceFromPriority(int priority) {
    if (priority <= THREAD_PRIORITY_IDLE)
        return 19;
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL)
        return -20;
    return std::clamp(-5 * priority, -20, 19);
}

int PriorityFromNice(int nice) {
    if (nice >= 19)
        return THREAD_PRIORITY_IDLE;
    if (nice <= -20)
        return THREAD_PRIORITY_TIME_CRITICAL;
    return std::clamp(-(nice + (nice < 0 ? -2 : 2)) / 5, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_HIGHEST);
}

std::int64_t ClockTimeout(DWORD timeoutMs) {
    return timeoutMs == INFINITE ? -1 : static_cast<std::int64_t>(timeoutMs);
}

} // namespace

class AutoResetEvent {
public:
    void Set() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_signalled = true;
        }
        m_cv.notify_one();
    }
    // TRUE when signalled within the time (which resets it).
    bool Wait(DWORD timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!TheClock().WaitFor(lock, m_cv, ClockTimeout(timeoutMs), [this] { return m_signalled; }))
            return false;
        m_signalled = false;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

// One run of a thread, shared by the object and the thread itself: what the thread needs after its
// object abandoned it lives here, so an abandoned thread never touches the object again.
struct ThreadControl {
    ThreadControl(const CThreadCore* owner, std::shared_ptr<AutoResetEvent> event,
                  std::shared_ptr<std::recursive_mutex> tagSection)
        : owner(owner), event(std::move(event)), tagSection(std::move(tagSection)) {}

    // Changes the shared fields and wakes every waiter.
    template <class Change> void Update(Change change) {
        std::lock_guard<std::mutex> lock(mutex);
        change();
        cv.notify_all();
    }
    // Waits up to timeoutMs (INFINITE: no limit) of the installed clock for the condition; whether
    // it holds.
    template <class Condition> bool WaitUntil(DWORD timeoutMs, Condition condition) {
        std::unique_lock<std::mutex> lock(mutex);
        return TheClock().WaitFor(lock, cv, ClockTimeout(timeoutMs), condition);
    }
    bool Get(const bool& flag) {
        std::lock_guard<std::mutex> lock(mutex);
        return flag;
    }
    // The new thread records its id as its first step.
    int WaitThreadId() {
        WaitUntil(INFINITE, [this] { return threadId != 0; });
        return threadId;
    }
    bool Over() const { return ended || abandoned.load(); }

    const CThreadCore* const owner;
    const std::shared_ptr<AutoResetEvent> event;
    const std::shared_ptr<std::recursive_mutex> tagSection;
    std::mutex mutex;
    std::condition_variable cv;
    bool stopRequested = false;
    bool killRequested = false;
    bool ended = false;
    int threadId = 0;
    // Under the class lock.
    bool entered = false; // the handler was called
    std::atomic<bool> abandoned{false};
    // The object's owner and state word as they were when the run was abandoned; an abandoned
    // handler reads and writes these instead.
    void* ownerObject = nullptr;
    int userValue = 0;
    std::atomic<int> state{CThreadCore::STATE_STARTED};
};

namespace {
thread_local ThreadControl* t_current = nullptr;
} // namespace

CThreadCore::CThreadCore(void* owner, int userValue, ThreadVariant variant)
    : m_owner(owner), m_userValue(userValue), m_tags(Tags(variant)),
      m_queueRepeats(variant == ThreadVariant::Atl) {
    // The queue is empty here, so this Reset discards nothing.
    Reset();
}

CThreadCore::~CThreadCore() {
    std::shared_ptr<ThreadControl> control;
    {
        Lock lock(ThreadClassLock());
        if (m_control) {
            if (!m_control->entered || OwnRun() == m_control.get()) {
                // A thread that has not entered its handler never will (its object is going); a
                // thread that destroys its own object cannot wait for itself and touches nothing
                // after its handler returns.
                ReleaseSyncTag();
                ResetLocked();
            } else {
                control = m_control;
                control->Update([&] { control->stopRequested = true; });
                std::string error;
                PostCommandNoLock(CMD_STOP, error);
            }
        }
    }
    // The derived part is gone: only a handler that no longer touches its object may still run here
    // (see the header).
    if (control)
        WaitForEnd(*control);
    Lock lock(ThreadClassLock());
    CloseEvent();
    ResetLocked(); // nobody is left to be told about discarded commands
}

ThreadControl* CThreadCore::OwnRun() const {
    return t_current && t_current->owner == this ? t_current : nullptr;
}

bool CThreadCore::CallerIsAbandoned() const {
    ThreadControl* run = OwnRun();
    return run && run->abandoned.load();
}

void CThreadCore::SetOwner(void* owner, int userValue) {
    Lock lock(ThreadClassLock());
    if (CallerIsAbandoned())
        return;
    m_owner = owner;
    m_userValue = userValue;
}

void CThreadCore::GetOwner(void*& owner, int& userValue) const {
    Lock lock(ThreadClassLock());
    if (ThreadControl* run = OwnRun(); run && run->abandoned) {
        owner = run->ownerObject;
        userValue = run->userValue;
        return;
    }
    owner = m_owner;
    userValue = m_userValue;
}

bool CThreadCore::HandleRunPauseContinue(UINT command) {
    switch (command) {
    case CMD_RUN:
        if (GetState() != STATE_PAUSED)
            SetState(STATE_RUNNING);
        return true;
    case CMD_PAUSE:
        if (GetState() != STATE_PAUSED)
            SetState(STATE_PAUSED);
        return true;
    case CMD_CONTINUE:
        if (GetState() == STATE_PAUSED) {
            SetState(STATE_CONTINUING);
            PostCommandFront(CMD_RUN);
        }
        return true;
    default:
        return false;
    }
}

void CThreadCore::RunCommandLoop(const DWORD& timeoutMs, const LoopTick& onTick,
                                 const LoopCommand& onCommand) {
    RunCommandLoop([this, &timeoutMs](UINT& code, void*& param) { WaitCommand(code, param, timeoutMs); },
                   onTick, onCommand);
}

void CThreadCore::RunCommandLoop(const LoopWait& wait, const LoopTick& onTick, const LoopCommand& onCommand) {
    for (;;) {
        if (IsRunAbandoned())
            return;
        UINT code = 0;
        void* param = nullptr;
        wait(code, param);
        if (code == CMD_TIMEOUT) {
            if (GetState() != STATE_PAUSED && onTick && !onTick())
                return;
            continue;
        }
        const LoopReply reply = onCommand ? onCommand(code, param) : LoopReply::Default;
        if (code == CMD_STOP || reply == LoopReply::Stop)
            return;
        if (reply == LoopReply::Handled)
            continue;
        if (code == CMD_START)
            PostCommandFront(CMD_RUN);
        else
            HandleRunPauseContinue(code);
    }
}

void CThreadCore::SetState(int state) {
    if (ThreadControl* run = OwnRun()) {
        // Under the class lock, so the object cannot be abandoned and freed between the check and
        // the store.
        Lock lock(ThreadClassLock());
        if (run->abandoned)
            run->state = state; // the object may run a new thread by now
        else
            StoreState(state);
        return;
    }
    StoreState(state);
}

int CThreadCore::GetState() const {
    if (ThreadControl* run = OwnRun()) {
        Lock lock(ThreadClassLock());
        return run->abandoned ? run->state.load() : m_state.load();
    }
    return m_state.load();
}

void CThreadCore::StoreState(int state) {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state.store(state);
    m_stateChanged.notify_all();
}

BOOL CThreadCore::SetPriority(int priority) {
    Lock lock(ThreadClassLock());
    if (!m_control)
        return FALSE;
    return platform::SetThreadNice(m_control->WaitThreadId(), NiceFromPriority(priority)) ? TRUE : FALSE;
}

int CThreadCore::GetPriority() const {
    Lock lock(ThreadClassLock());
    int nice = 0;
    if (!m_control || !platform::GetThreadNice(m_control->WaitThreadId(), nice))
        return THREAD_PRIORITY_ERROR_RETURN;
    return PriorityFromNice(nice);
}

const void* CThreadCore::GetHandle() const {
    Lock lock(ThreadClassLock());
    return m_control.get();
}

DWORD CThreadCore::GetThreadId() const {
    Lock lock(ThreadClassLock());
    return m_control ? static_cast<DWORD>(m_control->WaitThreadId()) : 0;
}

DWORD CThreadCore::GetExitCode() const {
    Lock lock(ThreadClassLock());
    return m_exitCode;
}

BOOL CThreadCore::IsAlive() const {
    Lock lock(ThreadClassLock());
    return IsAliveNoLock();
}

BOOL CThreadCore::WaitForState(int state, int n) {
    for (int polls = 0;; ++polls) {
        if (GetState() == state)
            return TRUE;
        if (!IsAlive() || (n >= 0 && polls >= n))
            return FALSE;
        // Woken early by SetState; the 100 ms bound keeps the count of checks meaningful.
        std::unique_lock<std::mutex> lock(m_stateMutex);
        TheClock().WaitFor(lock, m_stateChanged, 100, [&] { return m_state.load() == state; });
    }
}

void CThreadCore::PostCommand(UINT code, void* param) {
    std::string error;
    {
        Lock lock(ThreadClassLock());
        if (CallerIsAbandoned() || !m_control || PostCommandNoLock(code, error, param))
            return;
    }
    Raise(error, 5);
}

BOOL CThreadCore::PostCommandNoLock(UINT code, std::string& error, void* param) {
    Lock lock(ThreadClassLock());
    error.clear();
    if (CallerIsAbandoned() || !m_commandsEnabled || !m_event || code == 0)
        return TRUE;
    if (!m_queueRepeats && !m_commands.empty() && m_commands.back() == std::make_pair(code, param))
        return TRUE;
    m_commands.emplace_back(code, param);
    m_event->Set();
    OnCommandQueued();
    return TRUE;
}

BOOL CThreadCore::PostCommandFront(UINT code, void* param) {
    Lock lock(ThreadClassLock());
    if (CallerIsAbandoned() || !m_control || !m_commandsEnabled || code == 0)
        return FALSE;
    m_commands.emplace_front(code, param);
    OnCommandQueued();
    return TRUE;
}

BOOL CThreadCore::GetCommand(UINT& code, void*& param) {
    code = 0;
    param = nullptr;
    Lock lock(ThreadClassLock());
    if (ThreadControl* run = OwnRun(); run && (run->abandoned || run->Get(run->killRequested))) {
        code = CMD_STOP;
        return TRUE;
    }
    if (!m_commandsEnabled || !m_event || m_commands.empty())
        return FALSE;
    code = m_commands.front().first;
    param = m_commands.front().second;
    m_commands.pop_front();
    return TRUE;
}

void CThreadCore::WaitCommand(UINT& code, void*& param, DWORD timeoutMs) {
    code = 0;
    param = nullptr;
    std::shared_ptr<AutoResetEvent> event;
    {
        Lock lock(ThreadClassLock());
        ThreadControl* run = OwnRun();
        if (run && (run->abandoned || run->Get(run->killRequested))) {
            code = CMD_STOP;
            return;
        }
        if (!m_commandsEnabled || !m_event)
            return;
        // The thread waits on the event its run started with, which the run keeps alive.
        event = run && run->event ? run->event : m_event;
    }
    for (;;) {
        if (GetCommand(code, param))
            return;
        if (!event->Wait(timeoutMs)) {
            code = CMD_TIMEOUT;
            param = nullptr;
            return;
        }
    }
}

CThreadCore::Commands CThreadCore::TakeCommands() {
    Commands taken = std::move(m_commands);
    m_commands.clear();
    return taken;
}

void CThreadCore::Deliver(Commands& discarded) {
    for (const auto& [code, param] : discarded)
        OnDiscardCommand(code, param);
    discarded.clear();
}

void CThreadCore::FlushCommands() {
    Commands taken;
    {
        Lock lock(ThreadClassLock());
        if (CallerIsAbandoned())
            return;
        taken = TakeCommands();
    }
    Deliver(taken);
}

BOOL CThreadCore::CreateEvent(std::string& error) {
    error.clear();
    Lock lock(ThreadClassLock());
    if (m_commandsEnabled && !m_event)
        m_event = std::make_shared<AutoResetEvent>();
    return TRUE;
}

void CThreadCore::CloseEvent() {
    Lock lock(ThreadClassLock());
    if (m_commandsEnabled)
        m_event.reset();
}

void CThreadCore::Start() {
    Commands discarded;
    std::string error;
    int failure = 0;
    {
        // Held until the thread is set up: the new thread takes this lock before it enters its
        // handler, so it never runs ahead of Start.
        Lock lock(ThreadClassLock());
        if (IsAliveNoLock()) {
            failure = 2;
            error = "Thread is already started!";
        } else {
            discarded = ResetLocked();
            if (!CreateEvent(error)) {
                failure = 4;
            } else {
                AcquireSyncTag();
                auto control =
                    std::make_shared<ThreadControl>(this, m_event, m_holdsTag ? m_tagSection : nullptr);
                m_control = control;
                // Set before the thread exists, so a handler that keeps its own state is never
                // overwritten.
                StoreState(STATE_STARTED);
                PostCommandNoLock(CMD_START, error);
                int rc = platform::StartDetachedThread(m_stackSize,
                                                       [this, control] { ThreadProc(this, control); });
                if (rc != 0) {
                    ReleaseSyncTag();
                    m_control.reset();
                    Commands more = ResetLocked();
                    discarded.insert(discarded.end(), more.begin(), more.end());
                    failure = 1;
                    error = platform::SystemErrorText(rc);
                } else {
                    m_exitCode = STILL_ACTIVE;
                }
            }
        }
    }
    Deliver(discarded);
    if (failure)
        Raise(error, failure);
}

void CThreadCore::ThreadProc(CThreadCore* self, std::shared_ptr<ThreadControl> control) {
    t_current = control.get();
    control->Update([&] { control->threadId = platform::CurrentThreadId(); });
    bool enter = false;
    {
        // Start still holds the lock while it sets the run up; a run abandoned before this point
        // (its object destroyed or killed at once) never calls into the object.
        Lock lock(ThreadClassLock());
        enter = !control->abandoned;
        control->entered = enter;
    }
    DWORD result = enter ? self->ThreadHandler() : 0;
    for (;;) {
        // Commands that came while the handler ended are discarded outside the lock; the end itself
        // is recorded with an empty queue, under the lock.
        Commands discarded;
        {
            Lock lock(ThreadClassLock());
            if (control->abandoned)
                break;
            if (self->m_commands.empty()) {
                self->OnThreadExit(result);
                break;
            }
            discarded = self->TakeCommands();
        }
        self->Deliver(discarded);
    }
    // From here on the object may be gone: only the run is touched.
    control->Update([&] { control->ended = true; });
    t_current = nullptr;
}

void CThreadCore::OnThreadExit(DWORD result) {
    ReleaseSyncTag();
    m_control.reset();
    ResetLocked(); // the queue is empty here
    m_exitCode = result;
}

void CThreadCore::Abandon(ThreadControl& control) {
    control.ownerObject = m_owner;
    control.userValue = m_userValue;
    control.state = m_state.load();
    control.abandoned = true;
    control.Update([] {}); // wakes those who wait for the run's end
}

CThreadCore::Commands CThreadCore::ResetLocked() {
    // A thread the object forgets is on its own from now on. It may still wait on the event, so the
    // next run gets a fresh one.
    if (m_control) {
        Abandon(*m_control);
        if (m_event)
            m_event = std::make_shared<AutoResetEvent>();
    }
    m_control.reset();
    m_holdsTag = false;
    StoreState(STATE_IDLE);
    return TakeCommands();
}

void CThreadCore::Reset() {
    Commands discarded;
    {
        Lock lock(ThreadClassLock());
        if (CallerIsAbandoned())
            return;
        discarded = ResetLocked();
    }
    Deliver(discarded);
}

void CThreadCore::WaitForEnd(ThreadControl& control) {
    const std::int64_t start = TheClock().MonotonicMs();
    while (!control.WaitUntil(SLOW_END_REPORT_MS, [&] { return control.Over(); })) {
        const int id = [&] {
            std::lock_guard<std::mutex> lock(control.mutex);
            return control.threadId;
        }();
        std::fprintf(stderr, "{ CThread: thread %d has not ended %lld ms after it was asked to stop }\n", id,
                     static_cast<long long>(TheClock().MonotonicMs() - start));
    }
}

BOOL CThreadCore::StopAndWait(DWORD& exitCode, DWORD maxWaitMs) {
    std::shared_ptr<ThreadControl> control;
    Commands discarded;
    std::string error;
    bool failed = false;
    {
        Lock lock(ThreadClassLock());
        if (!IsAliveNoLock()) {
            exitCode = m_exitCode;
            discarded = ResetLocked();
        } else {
            control = m_control;
            control->Update([&] { control->stopRequested = true; });
            if (!PostCommandNoLock(CMD_STOP, error)) {
                exitCode = m_exitCode;
                failed = true;
            }
        }
    }
    if (!control) {
        Deliver(discarded);
        return TRUE;
    }
    if (failed)
        Raise(error, 5);
    if (OwnRun() == control.get())
        maxWaitMs = 0; // a thread cannot wait for its own end
    if (maxWaitMs == INFINITE)
        WaitForEnd(*control);
    else if (maxWaitMs != 0)
        control->WaitUntil(maxWaitMs, [&] { return control->Over(); });
    Lock lock(ThreadClassLock());
    exitCode = m_exitCode;
    return m_control == control ? FALSE : TRUE;
}

DWORD CThreadCore::StopAndWaitForEnd() {
    DWORD exitCode = 0;
    StopAndWait(exitCode, INFINITE);
    return exitCode;
}

void CThreadCore::KillThread(DWORD exitCode) {
    std::shared_ptr<ThreadControl> control;
    Commands discarded;
    {
        Lock lock(ThreadClassLock());
        if (!m_control) {
            m_exitCode = exitCode;
            discarded = ResetLocked();
        } else {
            control = m_control;
            control->Update([&] { control->stopRequested = control->killRequested = true; });
            if (m_event)
                m_event->Set();
        }
    }
    if (!control) {
        Deliver(discarded);
        return;
    }
    // A thread that kills itself cannot wait for its own end.
    if (OwnRun() != control.get())
        control->WaitUntil(KILL_WAIT_MS, [&] { return control->Over(); });
    {
        Lock lock(ThreadClassLock());
        if (m_control && m_control != control)
            return; // ended and started again meanwhile: not the thread this kill was for
        if (m_control) {
            ReleaseSyncTag();
            discarded = ResetLocked();
        }
        m_exitCode = exitCode;
    }
    Deliver(discarded);
    OnKill();
}

std::shared_ptr<ThreadControl> CThreadCore::CallerControl() const {
    Lock lock(ThreadClassLock());
    return m_control;
}

BOOL CThreadCore::IsRunAbandoned() {
    return t_current && t_current->abandoned.load() ? TRUE : FALSE;
}

BOOL CThreadCore::IsStopRequested() const {
    return WaitStopRequest(0);
}

BOOL CThreadCore::WaitStopRequest(DWORD timeoutMs) const {
    // The thread asks about its own run, which the object may have abandoned meanwhile.
    std::shared_ptr<ThreadControl> current;
    ThreadControl* control = OwnRun();
    if (!control)
        control = (current = CallerControl()).get();
    return control && control->WaitUntil(timeoutMs, [control] { return control->stopRequested; }) ? TRUE
                                                                                                  : FALSE;
}

const SyncTag* CThreadCore::FindSyncTag(const std::string& name) const {
    Lock lock(ThreadClassLock());
    for (const SyncTag& tag : m_tags)
        if (tag.name == name)
            return &tag;
    return nullptr;
}

void CThreadCore::AcquireSyncTag() {
    Lock lock(ThreadClassLock());
    if (!m_useTag)
        return;
    auto it =
        std::find_if(m_tags.begin(), m_tags.end(), [&](const SyncTag& t) { return t.name == m_tagName; });
    if (it == m_tags.end())
        it = m_tags.insert(m_tags.end(), SyncTag{m_tagName, std::make_shared<std::recursive_mutex>(), 0});
    ++it->count;
    m_holdsTag = true;
    m_heldTagName = m_tagName;
    m_tagSection = it->section;
}

void CThreadCore::ReleaseSyncTag() {
    Lock lock(ThreadClassLock());
    if (!m_useTag || !m_holdsTag)
        return;
    m_holdsTag = false;
    auto it =
        std::find_if(m_tags.begin(), m_tags.end(), [&](const SyncTag& t) { return t.name == m_heldTagName; });
    if (it == m_tags.end())
        return; // all tags were released at program end
    if (it->count < 2)
        m_tags.erase(it);
    else
        --it->count;
}

void CThreadCore::ReleaseAllSyncTags(ThreadVariant variant) {
    Lock lock(ThreadClassLock());
    Tags(variant).clear();
}

std::shared_ptr<std::recursive_mutex> CThreadCore::TagSection() const {
    // The section stays with the object after the tag is released, so a lock taken while the tag
    // was held is always undone on the same section; an abandoned thread keeps its run's section.
    Lock lock(ThreadClassLock());
    if (ThreadControl* run = OwnRun(); run && run->abandoned)
        return run->tagSection;
    return m_useTag ? m_tagSection : nullptr;
}

void CThreadCore::LockSyncTag() {
    // Never wait for a tag while holding the class lock.
    if (auto section = TagSection())
        section->lock();
}

void CThreadCore::UnlockSyncTag() {
    if (auto section = TagSection())
        section->unlock();
}

} // namespace Internal
