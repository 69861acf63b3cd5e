#include "scheduler/SchedulerThread.h"

#include "platform/RegistryGeneration.h"
#include "scheduler/Scheduler.h"

#include <vector>

CSchedulerThread::CSchedulerThread(CScheduler* scheduler, int userValue) : CThread(scheduler, userValue) {
    m_commandsEnabled = TRUE;
}

CSchedulerThread::~CSchedulerThread() {
    // The handler calls back into this object: it must not outlive the derived part.
    StopAndWaitForEnd();
}

DWORD CSchedulerThread::ThreadHandler() {
    for (;;) {
        UINT code = 0;
        void* param = nullptr;
        WaitCommand(code, param, kTickMs);
        switch (code) {
        case CMD_TIMEOUT:
            if (GetState() != STATE_PAUSED)
                CheckSchedules();
            break;
        case CMD_START:
            PostCommandFront(CMD_RUN);
            break;
        case CMD_RUN:
        case CMD_PAUSE:
        case CMD_CONTINUE:
            HandleRunPauseContinue(code);
            break;
        case CMD_STOP:
            return 0;
        default:
            break;
        }
    }
}

BOOL CSchedulerThread::CheckSchedules() {
    void* owner = nullptr;
    int userValue = 0;
    GetOwner(owner, userValue);
    auto* scheduler = static_cast<CScheduler*>(owner);
    if (!scheduler)
        return TRUE;
    std::lock_guard guard(scheduler->Lock());

    // One moment, one state of the regional settings and one time test per schedule for the
    // whole tick, so every decision of the tick sees the same answers.
    const platform::CRegistryGenerationHold oneRegistryState;
    const COleDateTime now = COleDateTime::GetCurrentTime();
    std::vector<CSchedule*> schedules;
    schedules.reserve(static_cast<std::size_t>(scheduler->GetCount()));
    for (int i = 0; CSchedule* s = scheduler->GetAt(i); ++i)
        schedules.push_back(s);
    std::vector<BOOL> active(schedules.size());
    for (std::size_t i = 0; i < schedules.size(); ++i)
        active[i] = schedules[i]->IsInScheduleAt(now);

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
        } else if (!otherActive) {
            // Turned off and no other schedule of the name keeps the feature on.
            if (s.Trigger(0))
                s.SetState(transition);
        }
    }
    scheduler->SwitchOnFeaturesWithoutSchedule();
    return TRUE;
}
