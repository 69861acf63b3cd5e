/*
 * Starts and stops the window's timers by registered message id and records each running timer's
 * period. It keeps the ids of nine named timers in slots found by their place in kNames. Stopping
 * by id clears matching slots; stopping by name does not. The job manager's tick can be killed and
 * re-armed at its recorded period, and Stop must be called before destruction.
 */
#include "camera/KeptTimers.h"

#include "camera/RegisteredMessages.h"
#include "common/Precondition.h"
#include "platform/MessageWindow.h"

namespace KeptTimerNames {

// The timers kept by id, in the order of CKeptTimers::m_kept.
constexpr std::string_view kNames[] = {
    "Job Manager Timer",      "GRIDVUE_EXIT_TIMER",     "CHECK_STATUS_TIMER",
    "MOTION_TIMEEVENT_TIMER", "FULLAUTO_TIMER",         "FULLAUTO_TIMER2",
    "TRACKINGTIMEOUT_TIMER",  "MOTION_STILLNESS_TIMER", "CAPTURE TIME LIMIT",
};
// The count must match m_kept's nine slots, which KeptIndex indexes.
static_assert(std::size(kNames) == 9);

} // namespace KeptTimerNames

CKeptTimers::~CKeptTimers() {
    CORVANTA_PRECONDITION(m_stopped, "the window's timers were stopped before they went");
}

int CKeptTimers::KeptIndex(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(KeptTimerNames::kNames)); ++i)
        if (KeptTimerNames::kNames[i] == name)
            return i;
    return -1;
}

UINT_PTR CKeptTimers::StartTimer(const char* name, UINT elapseMs) {
    const UINT id = RegMsg(name);
    if (id == 0 || !m_window.SetTimer(id, elapseMs))
        return 0;
    // A restart overwrites the recorded period with the new one.
    m_periods[id] = elapseMs;
    if (id == RegMsg("Job Manager Timer"))
        m_jobManagerTickArmed = true;
    return id;
}

void CKeptTimers::StopTimer(UINT_PTR id) {
    if (id == 0)
        return;
    Kill(id);
    for (UINT_PTR& kept : m_kept)
        if (kept == id)
            kept = 0;
}

void CKeptTimers::StopTimer(const char* name) {
    // By name the timer stops, but a kept id stays (as the window always did).
    const UINT_PTR id = RegMsg(name);
    // Unlike the id overload, this leaves the kept slot holding its old id, so KeptTimerId still
    // returns it afterwards.
    if (id != 0)
        Kill(id);
}

void CKeptTimers::Kill(UINT_PTR id) {
    m_window.KillTimer(id);
    m_periods.erase(id);
    if (id == RegMsg("Job Manager Timer"))
        m_jobManagerTickArmed = false;
}

UINT_PTR CKeptTimers::KeptTimerId(std::string_view name) const {
    const int index = KeptIndex(name);
    return index < 0 ? 0 : m_kept[static_cast<std::size_t>(index)];
}

UINT_PTR CKeptTimers::StartKeptTimer(const char* name, UINT elapseMs) {
    const int index = KeptIndex(name);
    if (index < 0)
        return 0;
    UINT_PTR& slot = m_kept[static_cast<std::size_t>(index)];
    // A failed start leaves the slot at 0.
    slot = StartTimer(name, elapseMs);
    return slot;
}

void CKeptTimers::StopKeptTimer(const char* name) {
    const int index = KeptIndex(name);
    if (index >= 0)
        StopTimer(m_kept[static_cast<std::size_t>(index)]);
}

UINT CKeptTimers::RunningTimerPeriod(UINT_PTR id) const {
    auto it = m_periods.find(id);
    return it == m_periods.end() ? 0 : it->second;
}

// Disarming kills the timer directly rather than through Kill, so its period stays recorded and
// re-arming reuses it. The armed flag follows whether SetTimer succeeded.
void CKeptTimers::PaceJobManagerTickTo(bool wanted) {
    if (wanted == m_jobManagerTickArmed)
        return;
    const UINT_PTR id = m_kept[0];
    if (wanted)
        m_jobManagerTickArmed = m_window.SetTimer(id, RunningTimerPeriod(id)) != 0;
    else {
        m_window.KillTimer(id);
        m_jobManagerTickArmed = false;
    }
}
