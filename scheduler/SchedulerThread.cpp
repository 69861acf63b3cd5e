#include "scheduler/SchedulerThread.h"

#include "common/CivilDate.h"
#include "common/Clock.h"
#include "platform/RegistryGeneration.h"
#include "scheduler/Scheduler.h"

#include <algorithm>
#include <vector>

namespace {

thread_local bool t_ticking = false;

// Marks the calling thread as ticking while it lives.
struct TickingScope {
    TickingScope() : m_outer(t_ticking) { t_ticking = true; }
    ~TickingScope() { t_ticking = m_outer; }
    TickingScope(const TickingScope&) = delete;
    TickingScope& operator=(const TickingScope&) = delete;
    bool m_outer;
};

} // namespace

CSchedulerThread::CSchedulerThread(CScheduler* scheduler, int userValue) : CThread(scheduler, userValue) {
    m_commandsEnabled = TRUE;
}

CSchedulerThread::~CSchedulerThread() {
    // The handler calls back into this object: it must not outlive the derived part.
    StopAndWaitForEnd();
}

DWORD CSchedulerThread::ThreadHandler() {
    DWORD sleepMs = kTickMs;
    // A paused thread looks every kTickMs: run, pause and continue reset the sleep.
    RunCommandLoop(
        sleepMs,
        [this, &sleepMs] {
            Tick(sleepMs);
            return true;
        },
        [this, &sleepMs](UINT code, void*) {
            switch (code) {
            case CMD_LOOK_AGAIN:
                if (GetState() != STATE_PAUSED)
                    Tick(sleepMs);
                else
                    sleepMs = kTickMs;
                return LoopReply::Handled;
            case CMD_RUN:
            case CMD_PAUSE:
            case CMD_CONTINUE:
                sleepMs = kTickMs;
                return LoopReply::Default;
            default:
                return LoopReply::Default;
            }
        });
    return 0;
}

BOOL CSchedulerThread::CheckSchedules() {
    DWORD sleepMs = 0;
    return Tick(sleepMs);
}

bool CSchedulerThread::IsTicking() {
    return t_ticking;
}

BOOL CSchedulerThread::Tick(DWORD& sleepMs) {
    sleepMs = kLongestSleepMs;
    void* owner = nullptr;
    int userValue = 0;
    GetOwner(owner, userValue);
    auto* scheduler = static_cast<CScheduler*>(owner);
    if (!scheduler)
        return TRUE;
    const TickingScope ticking;
    std::lock_guard guard(scheduler->Lock());

    // One moment, one state of the regional settings and one time test per schedule for the
    // whole tick, so every decision of the tick sees the same answers.
    const platform::CRegistryGenerationHold oneRegistryState;
    const LocalTime local = TheClock().NowLocal();
    const COleDateTime now(local.year, local.month, local.day, local.hour, local.minute, local.second);
    std::vector<CSchedule*> schedules;
    schedules.reserve(static_cast<std::size_t>(scheduler->GetCount()));
    for (int i = 0; CSchedule* s = scheduler->GetAt(i); ++i)
        schedules.push_back(s);
    std::vector<BOOL> active(schedules.size());
    for (std::size_t i = 0; i < schedules.size(); ++i)
        active[i] = schedules[i]->IsInScheduleAt(now);

    // A refused post is tried again at the next tick, as is a feature that still waits to be
    // switched on; a schedule without a window waits for one, which comes under the list's lock.
    bool retry = false;
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        CSchedule& s = *schedules[i];
        const int transition = s.TransitionFor(active[i]);
        if (!(transition & CSchedule::kChanged))
            continue;
        const std::string& name = s.GetName();
        bool anyEnabled = false;
        bool otherActive = false;
        for (std::size_t j = 0; j < schedules.size(); ++j) {
            if (schedules[j]->GetName() != name)
                continue;
            anyEnabled = anyEnabled || schedules[j]->IsEnabled();
            otherActive = otherActive || (j != i && active[j]);
        }
        if ((transition & CSchedule::kActive) || !anyEnabled) {
            if (s.Trigger(1))
                s.SetState(transition);
            else
                retry = retry || s.GetWindow() != 0;
        } else if (!otherActive) {
            // Turned off and no other schedule of the name keeps the feature on.
            if (s.Trigger(0))
                s.SetState(transition);
            else
                retry = retry || s.GetWindow() != 0;
        }
    }
    scheduler->SwitchOnFeaturesWithoutSchedule();
    if (retry || !scheduler->m_pendingSwitchOn.empty()) {
        sleepMs = kTickMs;
        return TRUE;
    }

    // Otherwise nothing can change before the first moment at which an enabled schedule's time
    // test may answer otherwise.
    std::int64_t nowSeconds = 0;
    if (!dates::Internal::DateToSeconds(static_cast<DATE>(now), nowSeconds))
        return TRUE;
    std::int64_t next = 0;
    bool any = false;
    for (const CSchedule* s : schedules) {
        std::int64_t change = 0;
        if (s->IsEnabled() && s->NextPossibleChange(now, change) && (!any || change < next)) {
            next = change;
            any = true;
        }
    }
    if (any) {
        // Whole seconds ahead of this one, less the part of it that has gone: at least 1 ms.
        const std::int64_t ms = (next - nowSeconds) * 1000 - local.millisecond;
        sleepMs = static_cast<DWORD>(std::clamp<std::int64_t>(ms, 1, kLongestSleepMs));
    }
    return TRUE;
}
