#pragma once
// The scheduler's tick thread: about every 500 ms, unless paused, CheckSchedules compares each
// schedule's state now with the state it last posted and posts a switch of its feature when one
// is due. Commands: run, pause, continue and stop, as every CThread.

#include "common/Thread.h"

class CScheduler;

class CSchedulerThread : public CThread {
public:
    static constexpr DWORD kTickMs = 500;

    CSchedulerThread(CScheduler* scheduler, int userValue);
    ~CSchedulerThread() override;

    // One tick over the owner's list, holding its lock throughout. A feature is on while one of
    // its schedules is active or none of them is enabled, off while some are enabled and none is
    // active; features whose last schedule was deleted are switched on. Returns TRUE.
    BOOL CheckSchedules();

protected:
    DWORD ThreadHandler() override;
};
