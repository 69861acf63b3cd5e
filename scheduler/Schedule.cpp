/*
 * Runs one schedule's switching. TransitionFor compares the pattern's answer with the last posted
 * state in m_nState, Trigger posts the on value to the stored window, and changing the enabled
 * flag clears the state so the next check reports a change.
 */
#include "scheduler/Schedule.h"

#include "common/Archive.h"
#include "scheduler/SchedulePost.h"

CSchedule::~CSchedule() = default;

BOOL CSchedule::Trigger(int on) {
    if (m_window == 0)
        return FALSE;
    return PostScheduleMessage(m_window, m_message, static_cast<std::uintptr_t>(on), 0);
}

int CSchedule::TransitionFor(BOOL active) const {
    if (active)
        return (m_nState & kActive) ? kActive : kActive | kChanged;
    return (m_nState & kInactive) ? kInactive : kInactive | kChanged;
}

BOOL CSchedule::IsInScheduleAt(const COleDateTime& moment) const {
    return IsEnabled() && IsDateTimeInPattern(moment);
}

void CSchedule::SetEnabled(int enabled) {
    // Setting the same value keeps the last posted state, so no fresh post follows.
    if (enabled == IsEnabled())
        return;
    m_nState = 0;
    CFPSRecurringDates::SetEnabled(enabled);
}

void CSchedule::CopyScheduleFrom(const CSchedule& other) {
    CopyFrom(other);
    m_nState = other.m_nState;
    m_window = other.m_window;
    m_message = other.m_message;
    m_strName = other.m_strName;
    m_scheduler = other.m_scheduler;
}

void CSchedule::Serialize(CArchive& ar) {
    // The name comes before the pattern, and loading reads them in the same order.
    ar.Exchange(m_strName);
    CFPSRecurringDates::Serialize(ar);
}
