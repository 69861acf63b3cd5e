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
    for (;;) {
        UINT code = 0;
        void* param = nullptr;
        WaitCommand(code, param, wait);
        switch (code) {
        case CMD_TIMEOUT:
            if (GetState() != STATE_RUNNING)
                break;
            if (!inFlight) {
                inFlight = true;
                m_window.QueueToWindow([this] {
                    if (GetState() == STATE_RUNNING) {
                        ++m_steps;
                        m_window.GuardTourStep();
                    }
                    PostCommand(CMD_STEP_DONE);
                });
            }
            wait = INFINITE;
            break;
        case CMD_STEP_DONE:
            inFlight = false;
            if (GetState() == STATE_RUNNING || GetState() == STATE_CONTINUING)
                wait = kStepWaitMs;
            break;
        case CMD_START:
            PostCommandFront(CMD_RUN);
            break;
        case CMD_RUN:
            if (GetState() != STATE_PAUSED)
                SetState(STATE_RUNNING);
            break;
        case CMD_PAUSE:
            if (GetState() != STATE_PAUSED) {
                HeadBufferingOff();
                wait = INFINITE;
                m_window.QueueToWindow(
                    [this] { m_window.EnableTracking((m_window.GetTrackingMode() & 2) ? 2 : 0); });
                SetState(STATE_PAUSED);
            }
            break;
        case CMD_CONTINUE:
            if (GetState() == STATE_PAUSED) {
                // A step still in flight starts the next wait when it is done.
                wait = inFlight ? INFINITE : kStepWaitMs;
                HeadBufferingOn();
                m_window.QueueToWindow([this] { m_window.EnableTracking(0); });
                SetState(STATE_CONTINUING);
                PostCommandFront(CMD_RUN);
            }
            break;
        case CMD_STOP:
            return 0;
        default:
            break;
        }
    }
}
