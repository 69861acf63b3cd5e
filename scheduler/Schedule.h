#pragma once
// One named schedule: a recurrence pattern, the schedule name (one per switchable feature of the
// camera) and the window and message its switches are posted to. The scheduler's lock guards
// every field (Scheduler.h); callers hold it.

#include "scheduler/FPSRecurringDates.h"

#include <cstdint>
#include <string>

class CScheduler;

class CSchedule : public CFPSRecurringDates {
public:
    // Transition codes (GetTransition) and the last posted state: bit 0 active now, bit 1 not
    // active now, bit 2 changed since the state last posted. 1 stays on, 5 turned on, 2 stays off,
    // 6 turned off; a last posted state of 0 means nothing posted since it was made, loaded,
    // enabled or disabled.
    static constexpr int kActive = 1;
    static constexpr int kInactive = 2;
    static constexpr int kChanged = 4;

    CSchedule() = default;
    ~CSchedule() override;

    // Posts (window, message, on, 0); FALSE without a window or when the post is refused.
    BOOL Trigger(int on);
    // The transition from the last posted state to the state now.
    int GetTransition() const { return TransitionFor(IsInScheduleNow()); }
    // The same for a known answer of the time test.
    int TransitionFor(BOOL active) const;
    // Enabled and inside the pattern now (the installed clock).
    BOOL IsInScheduleNow() const { return IsInScheduleAt(COleDateTime::GetCurrentTime()); }
    BOOL IsInScheduleAt(const COleDateTime& moment) const;
    // A new value resets the last posted state, so the next tick posts again.
    void SetEnabled(int enabled) override;

    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& name) { m_strName = name; }
    std::int32_t GetWindow() const { return m_window; }
    void SetWindow(std::int32_t window) { m_window = window; }
    UINT GetMessage() const { return m_message; }
    void SetMessage(UINT message) { m_message = message; }
    int GetState() const { return m_nState; }
    void SetState(int state) { m_nState = state; }
    CScheduler* GetScheduler() const { return m_scheduler; }
    void SetScheduler(CScheduler* scheduler) { m_scheduler = scheduler; }

    // The pattern of the other (CopyFrom), then its state, window, message, name and scheduler.
    void CopyScheduleFrom(const CSchedule& other);

    // The name, then the pattern's record.
    void Serialize(CArchive& ar) override;

private:
    int m_nState = 0;
    std::int32_t m_window = 0;
    UINT m_message = 0;
    std::string m_strName;
    CScheduler* m_scheduler = nullptr;
};
