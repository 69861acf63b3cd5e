#include "common/ThreadCore.h"

#include "platform/Threads.h"

#include <algorithm>
#include <chrono>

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

std::chrono::milliseconds Ms(DWORD ms) {
    return std::chrono::milliseconds(ms);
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
        auto signalled = [this] { return m_signalled; };
        if (timeoutMs == INFINITE)
            m_cv.wait(lock, signalled);
        else if (!m_cv.wait_for(lock, Ms(timeoutMs), signalled))
            return false;
        m_signalled = false;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

// One run of a thread, shared by the object and the thread itself, so that a thread the object
// abandoned never touches the object again.
struct ThreadControl {
    explicit ThreadControl(const CThreadCore* owner) : owner(owner) {}

    // Changes the shared fields and wakes every waiter.
    template <class Change> void Update(Change change) {
        std::lock_guard<std::mutex> lock(mutex);
        change();
        cv.notify_all();
    }
    // Waits up to timeoutMs (INFINITE: no limit) for the condition; whether it holds.
    template <class Condition> bool WaitUntil(DWORD timeoutMs, Condition condition) {
        std::unique_lock<std::mutex> lock(mutex);
        if (timeoutMs != INFINITE)
            return cv.wait_for(lock, Ms(timeoutMs), condition);
        cv.wait(lock, condition);
        return true;
    }
    bool Get(const bool& flag) {
        std::lock_guard<std::mutex> lock(mutex);
        return flag;
    }
    int WaitThreadId() {
        WaitUntil(INFINITE, [this] { return threadId != 0; });
        return threadId;
    }

    const CThreadCore* const owner;
    std::mutex mutex;
    std::condition_variable cv;
    bool stopRequested = false;
    bool killRequested = false;
    bool ended = false;
    int threadId = 0;
    std::atomic<bool> abandoned{false}; // set under the class lock, read by the thread itself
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
    // The derived part is gone already; owners are expected to have stopped the thread.
    if (IsAlive())
        KillThread(0);
    Lock lock(ThreadClassLock());
    CloseEvent();
    Reset();
}

void CThreadCore::SetOwner(void* owner, int userValue) {
    m_owner = owner;
    m_userValue = userValue;
}

void CThreadCore::GetOwner(void*& owner, int& userValue) const {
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

void CThreadCore::SetState(int state) {
    // An abandoned thread no longer speaks for the object, which may run a new thread by now.
    if (!CallerIsAbandoned())
        StoreState(state);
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
        m_stateChanged.wait_for(lock, Ms(100), [&] { return m_state.load() == state; });
    }
}

void CThreadCore::PostCommand(UINT code, void* param) {
    std::string error;
    {
        Lock lock(ThreadClassLock());
        if (!m_control || PostCommandNoLock(code, error, param))
            return;
    }
    Raise(error, 5);
}

BOOL CThreadCore::PostCommandNoLock(UINT code, std::string& error, void* param) {
    Lock lock(ThreadClassLock());
    error.clear();
    if (!m_commandsEnabled || !m_event || code == 0)
        return TRUE;
    if (!m_queueRepeats && !m_commands.empty() && m_commands.back() == std::make_pair(code, param))
        return TRUE;
    m_commands.emplace_back(code, param);
    m_event->Set();
    return TRUE;
}

BOOL CThreadCore::PostCommandFront(UINT code, void* param) {
    Lock lock(ThreadClassLock());
    if (!m_control || !m_commandsEnabled || code == 0 || CallerIsAbandoned())
        return FALSE;
    m_commands.emplace_front(code, param);
    return TRUE;
}

BOOL CThreadCore::GetCommand(UINT& code, void*& param) {
    code = 0;
    param = nullptr;
    Lock lock(ThreadClassLock());
    if (CallerMustStop()) {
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
        if (!m_commandsEnabled || !m_event)
            return;
        // Kept by the waiter, so that an object destroyed meanwhile leaves a valid event behind.
        event = m_event;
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

void CThreadCore::FlushCommands() {
    Lock lock(ThreadClassLock());
    auto commands = std::move(m_commands);
    m_commands.clear();
    for (const auto& [code, param] : commands)
        OnDiscardCommand(code, param);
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
    Lock lock(ThreadClassLock());
    if (IsAliveNoLock())
        Raise("Thread is already started!", 2);
    Reset();
    std::string error;
    if (!CreateEvent(error))
        Raise(error, 4);
    AcquireSyncTag();
    auto control = std::make_shared<ThreadControl>(this);
    m_control = control;
    // Set before the thread exists, so a handler that keeps its own state is never overwritten.
    StoreState(STATE_STARTED);
    PostCommandNoLock(CMD_START, error);
    int rc = platform::StartDetachedThread(m_stackSize, [this, control] { ThreadProc(this, control); });
    if (rc != 0) {
        ReleaseSyncTag();
        m_control.reset();
        Reset();
        Raise(platform::SystemErrorText(rc), 1);
    }
    m_exitCode = STILL_ACTIVE;
}

void CThreadCore::ThreadProc(CThreadCore* self, std::shared_ptr<ThreadControl> control) {
    t_current = control.get();
    control->Update([&] { control->threadId = platform::CurrentThreadId(); });
    DWORD result = self->ThreadHandler();
    {
        Lock lock(ThreadClassLock());
        if (!control->abandoned)
            self->OnThreadExit(result);
        control->Update([&] { control->ended = true; });
    }
    t_current = nullptr;
}

void CThreadCore::OnThreadExit(DWORD result) {
    ReleaseSyncTag();
    m_control.reset();
    Reset();
    m_exitCode = result;
}

void CThreadCore::Reset() {
    Lock lock(ThreadClassLock());
    // A thread the object forgets is on its own from now on, as an abandoned one. It may still
    // wait on the event, so the next run gets a fresh one.
    if (m_control) {
        m_control->abandoned = true;
        if (m_event)
            m_event = std::make_shared<AutoResetEvent>();
    }
    m_control.reset();
    m_holdsTag = false;
    StoreState(STATE_IDLE);
    FlushCommands();
}

BOOL CThreadCore::StopAndWait(DWORD& exitCode, DWORD maxWaitMs) {
    std::shared_ptr<ThreadControl> control;
    std::string error;
    {
        Lock lock(ThreadClassLock());
        if (!IsAliveNoLock()) {
            exitCode = m_exitCode;
            Reset();
            return TRUE;
        }
        control = m_control;
        control->Update([&] { control->stopRequested = true; });
        if (!PostCommandNoLock(CMD_STOP, error)) {
            exitCode = m_exitCode;
            Raise(error, 5);
        }
    }
    if (maxWaitMs != 0)
        control->WaitUntil(maxWaitMs, [&] { return control->ended; });
    Lock lock(ThreadClassLock());
    exitCode = m_exitCode;
    return m_control == control ? FALSE : TRUE;
}

void CThreadCore::KillThread(DWORD exitCode) {
    std::shared_ptr<ThreadControl> control;
    {
        Lock lock(ThreadClassLock());
        if (!m_control) {
            m_exitCode = exitCode;
            Reset();
            return;
        }
        control = m_control;
        control->Update([&] { control->stopRequested = control->killRequested = true; });
        if (m_event)
            m_event->Set();
    }
    control->WaitUntil(KILL_WAIT_MS, [&] { return control->ended; });
    Lock lock(ThreadClassLock());
    if (m_control && m_control != control)
        return; // ended and started again meanwhile: not the thread this kill was for
    if (m_control) {
        ReleaseSyncTag();
        Reset();
    }
    m_exitCode = exitCode;
    OnKill();
}

bool CThreadCore::CallerIsAbandoned() const {
    return t_current && t_current->owner == this && t_current->abandoned.load();
}

bool CThreadCore::CallerMustStop() const {
    return t_current && t_current->owner == this &&
           (t_current->abandoned.load() || t_current->Get(t_current->killRequested));
}

std::shared_ptr<ThreadControl> CThreadCore::CallerControl() const {
    Lock lock(ThreadClassLock());
    return m_control;
}

BOOL CThreadCore::IsStopRequested() const {
    return WaitStopRequest(0);
}

BOOL CThreadCore::WaitStopRequest(DWORD timeoutMs) const {
    // The thread asks about its own run, which the object may have abandoned meanwhile.
    std::shared_ptr<ThreadControl> current;
    ThreadControl* control =
        t_current && t_current->owner == this ? t_current : (current = CallerControl()).get();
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
    // was held is always undone on the same section.
    Lock lock(ThreadClassLock());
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
