#pragma once
// The main window's timers. Every timer's id is the number of its registered message name. Nine of
// them are kept by id while they run (0 while not): the job manager, parent watch, status check,
// motion time window, both full-auto, guard tour time-out, motion check and capture time limit
// timers; every running timer's period is kept too. The job manager's tick may be put aside while it
// would change nothing: the timer stays running (id and period kept) and is armed again on demand.
// GUI thread only.

#include "platform/WinTypes.h"

#include <array>
#include <map>
#include <string_view>

namespace platform {
class CMessageWindow;
}

class CKeptTimers {
public:
    explicit CKeptTimers(platform::CMessageWindow& window) : m_window(window) {}
    ~CKeptTimers();
    CKeptTimers(const CKeptTimers&) = delete;
    CKeptTimers& operator=(const CKeptTimers&) = delete;

    // Starts (or restarts with the new period) the timer of that registered name: its id, 0 when it
    // did not start. A kept timer keeps the id.
    UINT_PTR StartTimer(const char* name, UINT elapseMs);
    // Stops the timer of that id; a kept one's id becomes 0.
    void StopTimer(UINT_PTR id);
    void StopTimer(const char* name);
    // The kept id of a name (0 for another name or while it does not run); a start and a stop of a
    // kept timer (nothing for another name).
    UINT_PTR KeptTimerId(std::string_view name) const;
    UINT_PTR StartKeptTimer(const char* name, UINT elapseMs);
    void StopKeptTimer(const char* name);
    // The period of a running timer, 0 when it does not run.
    UINT RunningTimerPeriod(UINT_PTR id) const;
    // Arms or puts aside the job manager's tick while its timer runs: wanted() is asked only then.
    template <typename Wanted> void PaceJobManagerTick(Wanted wanted) {
        const UINT_PTR id = m_kept[0];
        if (id == 0 || RunningTimerPeriod(id) == 0)
            return;
        PaceJobManagerTickTo(wanted());
    }
    bool IsJobManagerTickArmed() const { return m_jobManagerTickArmed; }
    // Shutdown has stopped the timers it stops; the others end with the window.
    void Stop() { m_stopped = true; }

private:
    // Stops timer `id` and forgets its period (and the job manager tick's arming when it is that).
    void Kill(UINT_PTR id);

    void PaceJobManagerTickTo(bool wanted);
    static int KeptIndex(std::string_view name);

    platform::CMessageWindow& m_window;
    // By the index of the name in the kept list (KeptTimers.cpp); the job manager's first.
    std::array<UINT_PTR, 9> m_kept{};
    std::map<UINT_PTR, UINT> m_periods;
    bool m_jobManagerTickArmed = false;
    bool m_stopped = false;
};
