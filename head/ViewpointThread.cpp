/*
 * Paces the guard tour from its own thread. A step callback queues one GuardTourStep to the window
 * at a time, then waits without limit. The step, whether it runs or not, posts CMD_STEP_DONE,
 * which arms the next 10 ms wait. Pause and continue switch the head buffering and tracking. They
 * record the state that decides whether a queued step does anything.
 */
#include "head/ViewpointThread.h"

#include "head/HeadEngine.h"

CViewpointThread::CViewpointThread(IViewpointWindow& window) : m_window(window) {
    m_commandsEnabled = TRUE;
}

CViewpointThread::~CViewpointThread() {
    StopAndWaitForEnd();
}

DWORD CViewpointThread::ThreadHandler() {
    DWORD wait = INFINITE;
    bool inFlight = false;
    const auto step = [this, &wait, &inFlight] {
        if (GetState() != STATE_RUNNING)
            return true;
        if (!inFlight) {
            // inFlight stays set until CMD_STEP_DONE arrives, so a second step is never queued
            // behind one still waiting on the UI thread.
            inFlight = true;
            m_window.QueueToWindow([this] {
                if (GetState() == STATE_RUNNING) {
                    ++m_steps;
                    m_window.GuardTourStep();
                }
                // Posted even when the state has changed, so inFlight is always cleared.
                PostCommand(CMD_STEP_DONE);
            });
        }
        wait = INFINITE;
        return true;
    };
    RunCommandLoop(wait, step, [this, &wait, &inFlight](UINT code, void*) {
        switch (code) {
        case CMD_STEP_DONE:
            inFlight = false;
            if (GetState() == STATE_RUNNING || GetState() == STATE_CONTINUING)
                wait = kStepWaitMs;
            return LoopReply::Handled;
        case CMD_PAUSE:
            if (GetState() != STATE_PAUSED) {
                HeadBufferingOff();
                wait = INFINITE;
                m_window.QueueToWindow(
                    [this] { m_window.EnableTracking((m_window.GetTrackingMode() & 2) ? 2 : 0); });
                SetState(STATE_PAUSED);
            }
            return LoopReply::Handled;
        case CMD_CONTINUE:
            if (GetState() == STATE_PAUSED) {
                // A step still in flight starts the next wait when it is done.
                wait = inFlight ? INFINITE : kStepWaitMs;
                HeadBufferingOn();
                m_window.QueueToWindow([this] { m_window.EnableTracking(0); });
                SetState(STATE_CONTINUING);
                // Put at the front of the queue, so running resumes before any command already
                // waiting.
                PostCommandFront(CMD_RUN);
            }
            return LoopReply::Handled;
        default:
            return LoopReply::Default;
        }
    });
    return 0;
}
