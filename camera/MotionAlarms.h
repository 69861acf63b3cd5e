#pragma once
// The motion check of the main window, one poll every 100 ms while tracking runs in motion mode:
// which alarms a moving poll raises (each at most once per motion episode, and only when its delay
// has passed since its last send), when a long quiet spell calls for the camera's colour
// re-adjustment, and when a subject that came to rest ends the episode. The window gathers the
// inputs (head, tracker, settings, gates, clock) and carries out the actions.

#include <cstdint>

class CMotionAlarms {
public:
    // Tracker status of "nothing moves", and of motion detection's further state.
    static constexpr int kNothingMoves = -3;
    static constexpr int kDetecting = -2;
    enum Kind { kEmail, kPager, kFtp, kSound, kKinds };

    struct AlarmSetting {
        bool enabled = false; // Alarms\<Kind>Alarm
        bool gateOpen = true; // the scheduler's gate
        bool delayEnabled = false;
        std::int64_t delaySeconds = 0;
    };
    struct Poll {
        bool trackOk = false;
        int status = kNothingMoves;
        int subjectX = 0, subjectY = 0; // pixels; valid with a positive status
        int headX = 0, headY = 0;       // pixels
        std::int64_t now = 0;           // seconds since 1970
        AlarmSetting alarms[kKinds];
        bool autoAdjust = false; // automatic colour re-adjustment applies
    };
    struct Actions {
        bool start[kKinds] = {};     // alarms to raise (kSound: play the sound)
        bool fullAuto = false;       // stop tracking, full-automatic, FULLAUTO_TIMER2; poll ends
        bool endEpisode = false;     // clear the motion-seen flag and publish it
        bool restartTracker = false; // restart motion detection at the frame centre
    };

    Actions OnPoll(const Poll& poll);

    // Last send times (seconds since 1970), 0 at start; kSound has none.
    std::int64_t m_lastSend[kKinds] = {};
    bool m_raised[kKinds] = {};
    int m_quietPolls = 0;
    int m_stillPolls = 0;
    int m_prevHeadX = 0, m_prevHeadY = 0;
    int m_prevSubjectX = 0, m_prevSubjectY = 0;
};
