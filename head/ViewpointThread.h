#pragma once
// CViewpointThread: paces the guard tour. While it runs (state 2) it has the main window's tour
// step run every 10 ms; paused (state 3) it hands the head back to tracking. Driven only by the
// base's commands: continue starts touring ("buffering on", tracking off), pause ends it ("buffering
// off", "flush buffer", tracking as the mode's bit 2 says). A continue while not paused and a pause
// while paused do nothing.
//
// The tour step and the tracking switch belong to the user interface thread (they restart the
// window's timers), so the thread queues them there and never waits for them: one step is in
// flight at a time, the next 10 ms wait begins after it ran, and a step that arrives when the thread
// no longer tours does nothing. Its stop therefore ends it at once, whatever the UI thread does.
// The head texts go from this thread (the head client serialises its requests).

#include "common/Thread.h"

#include <atomic>
#include <functional>

class IViewpointWindow {
public:
    virtual ~IViewpointWindow() = default;
    // Called on the user interface thread.
    virtual void GuardTourStep() = 0;
    virtual void EnableTracking(BOOL on) = 0;
    virtual DWORD GetTrackingMode() = 0;
    // Runs call on the user interface thread later, without waiting for it; a call that arrives
    // after the window is gone is dropped.
    virtual void QueueToWindow(std::function<void()> call) = 0;
};

class CViewpointThread : public CThread {
public:
    static constexpr DWORD kStepWaitMs = 10;
    // Sent back by a step that ran, so that the next wait begins.
    static constexpr UINT CMD_STEP_DONE = 8;

    // The window must outlive the thread's run; stop the thread before the window goes.
    explicit CViewpointThread(IViewpointWindow& window);
    ~CViewpointThread() override;

    // Steps run since the start (for tests and the bench).
    int GetStepCount() const { return m_steps.load(); }

protected:
    DWORD ThreadHandler() override;

private:
    IViewpointWindow& m_window;
    std::atomic<int> m_steps{0};
};
