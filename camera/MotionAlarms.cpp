/*
 * Decides, one poll at a time, which alarms to raise, when to hand the camera to full-automatic
 * mode and when a motion episode ends. Every memory between polls lives in the counters, flags and
 * previous positions of the object, so OnPoll must be called in poll order on one object.
 */
#include "camera/MotionAlarms.h"

#include <cstdlib>

CMotionAlarms::Actions CMotionAlarms::OnPoll(const Poll& poll) {
    Actions actions;
    const bool moving = poll.status != kNothingMoves;
    if (!moving) {
        ++m_quietPolls;
        for (bool& raised : m_raised)
            raised = false;
    } else {
        for (int kind = 0; kind < kKinds; ++kind) {
            const AlarmSetting& alarm = poll.alarms[kind];
            // Raised flags clear only on a quiet poll, so each kind fires at most once per motion
            // episode.
            if (m_raised[kind] || !alarm.enabled || !alarm.gateOpen)
                continue;
            // Sound has no delay; the others wait for theirs while the motion goes on.
            if (kind != kSound && alarm.delayEnabled && poll.now - m_lastSend[kind] <= alarm.delaySeconds)
                continue;
            // With a delay of 60 and a last send at 1000, polls up to now 1060 are skipped and
            // 1061 raises the alarm.
            m_raised[kind] = true;
            m_lastSend[kind] = poll.now;
            actions.start[kind] = true;
        }
    }
    if (poll.autoAdjust) {
        if (!moving)
            ++m_quietPolls;
        else
            m_quietPolls = 0;
        // Reaching the count returns at once, so this poll skips the stillness check below.
        if (m_quietPolls >= 300) {
            m_quietPolls = 0;
            actions.fullAuto = true;
            return actions;
        }
    }
    int subjectX = m_prevSubjectX, subjectY = m_prevSubjectY;
    if (poll.trackOk && poll.status > 0) {
        subjectX = poll.subjectX;
        subjectY = poll.subjectY;
    }
    // Distances are summed axis differences: a head step of (12, 5) makes 17, under 20, so it
    // counts as still.
    const bool headStill = std::abs(m_prevHeadX - poll.headX) + std::abs(m_prevHeadY - poll.headY) < 20;
    const bool subjectStill = std::abs(m_prevSubjectX - subjectX) + std::abs(m_prevSubjectY - subjectY) < 40;
    m_stillPolls = headStill && subjectStill ? m_stillPolls + 1 : 0;
    m_prevHeadX = poll.headX;
    m_prevHeadY = poll.headY;
    m_prevSubjectX = subjectX;
    m_prevSubjectY = subjectY;
    // The 11th consecutive still poll acts; while the status is kDetecting it only resets the
    // count, and the tracker restarts only when something moves.
    if (m_stillPolls > 10) {
        if (poll.status != kDetecting) {
            actions.endEpisode = true;
            actions.restartTracker = poll.status != kNothingMoves;
        }
        m_stillPolls = 0;
    }
    return actions;
}
