#pragma once
// The scheduler's tick thread: unless paused, CheckSchedules compares each schedule's state now
// with the state it last posted and posts a switch of its feature when one is due. It ticks when a
// schedule may switch (the next edge of an interval or midnight, SchedulerThread.cpp), at once when
// another thread let go of the list's lock (it may have changed a schedule), and every 500 ms while
// a post was refused or a feature without a schedule still waits for its switch; otherwise at least
// every kLongestSleepMs. Commands: run, pause, continue and stop, as every CThread.

#include "common/Thread.h"

class CScheduler;

class CSchedulerThread : public CThread {
public:
    static constexpr DWORD kTickMs = 500;
    // The longest sleep between ticks: a clock set by hand or another regional date format (which
    // reads the schedules' dates) is followed within it.
    static constexpr DWORD kLongestSleepMs = 60000;
    // Look at the list again now (posted by the list's lock, Scheduler.h).
    static constexpr UINT CMD_LOOK_AGAIN = CMD_USER;

    CSchedulerThread(CScheduler* scheduler, int userValue);
    ~CSchedulerThread() override;

    // One tick over the owner's list, holding its lock throughout. A feature is on while one of
    // its schedules is active or none of them is enabled, off while some are enabled and none is
    // active; features whose last schedule was deleted are switched on. Returns TRUE.
    BOOL CheckSchedules();

    // Whether the calling thread is inside a tick (its release of the list's lock changed nothing
    // that the tick has not seen).
    static bool IsTicking();

protected:
    DWORD ThreadHandler() override;

private:
    // The tick; sleepMs is how long the thread may wait before the next one.
    BOOL Tick(DWORD& sleepMs);
};
