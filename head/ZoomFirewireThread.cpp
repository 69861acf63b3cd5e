/*
 * Runs the camcorder zoom on a worker thread. The provider posts start, stop and zoom-out
 * commands, and the handler turns each one into camcorder calls, confirms the camcorder's status,
 * and uses a 20 ms tick while zooming and an endless wait otherwise.
 */
#include "head/ZoomFirewireThread.h"

#include "head/ZoomCapture.h"

#include <cstdint>
#include <limits>

namespace {

// Command 9's parameter: the run's duration and direction in one integer.
static_assert(sizeof(std::uintptr_t) >= 8, "a run's duration and direction share one parameter");

// Puts the duration in the upper bits and the direction in bit 0: a run in for 300 ms gives 601.
void* RunParam(int direction, unsigned ms) {
    return reinterpret_cast<void*>((static_cast<std::uintptr_t>(ms) << 1) | (direction > 0 ? 1u : 0u));
}

int RunDirection(void* param) {
    return (reinterpret_cast<std::uintptr_t>(param) & 1u) ? 1 : -1;
}

unsigned RunDuration(void* param) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(param) >> 1);
}

} // namespace

CZoomFirewireThread::CZoomFirewireThread(int deviceIndex, IZoomCapture& capture)
    : m_deviceIndex(deviceIndex), m_capture(&capture) {
    m_commandsEnabled = TRUE;
}

CZoomFirewireThread::~CZoomFirewireThread() {
    StopAndWaitForEnd();
}

void CZoomFirewireThread::PostZoomStart(int direction, unsigned ms) {
    PostCommand(CMD_ZOOM_START, RunParam(direction, ms));
}

bool CZoomFirewireThread::WaitForStatus(Shared& shared, int direction) {
    for (int i = 0; i < kConfirmPolls; ++i) {
        if (shared.camcorder->camcorder_get_zoom_status() == direction)
            return true;
        // A stop request during a poll ends the wait as unconfirmed.
        if (WaitStopRequest(kConfirmPollMs))
            return false;
    }
    return false;
}

bool CZoomFirewireThread::StartRun(Shared& shared, DWORD& timeout, unsigned& elapsed) {
    const int direction = shared.direction;
    // If the camcorder never reports the direction, the state and the timeout stay as they were,
    // so no tick is armed.
    shared.camcorder->camcorder_zoom(direction);
    if (!WaitForStatus(shared, direction))
        return false;
    SetState(STATE_ZOOMING);
    timeout = kTickMs;
    elapsed = 0;
    return true;
}

void CZoomFirewireThread::StopRun(Shared& shared, DWORD& timeout) {
    SetState(STATE_RUNNING);
    // The state and the timeout are reset before the stop is confirmed, so the run counts as ended
    // even if the camcorder never confirms it.
    timeout = INFINITE;
    shared.camcorder->camcorder_zoom(0);
    WaitForStatus(shared, 0);
}

DWORD CZoomFirewireThread::ThreadHandler() {
    const std::shared_ptr<Shared> shared = m_shared;
    // The capture object is used only here, before the starter stops waiting.
    shared->camcorder = m_capture->OpenCamcorder(m_deviceIndex);
    DWORD timeout = INFINITE;
    unsigned elapsed = 0;
    const auto tick = [this, &shared, &timeout, &elapsed] {
        if (GetState() == STATE_RUNNING) {
            // While not zooming, the tick puts CMD_RUN ahead of the queued commands.
            PostCommandFront(CMD_RUN);
        } else if (shared->camcorder) {
            // Elapsed grows by the tick length. At 20 ms, a 300 ms run stops on the 16th tick (320
            // > 300), or sooner if the camcorder stops by itself.
            elapsed += timeout;
            if (elapsed > shared->duration ||
                shared->camcorder->camcorder_get_zoom_status() != shared->direction)
                PostCommand(CMD_ZOOM_STOP);
        }
        return true;
    };
    RunCommandLoop(timeout, tick, [this, &shared, &timeout, &elapsed](UINT code, void* param) {
        // Commands are ignored when the camcorder failed to open or the thread is paused.
        const bool usable = shared->camcorder != nullptr && GetState() != STATE_PAUSED;
        switch (code) {
        case CMD_ZOOM_START:
            if (usable) {
                shared->direction = RunDirection(param);
                shared->duration = RunDuration(param);
                StartRun(*shared, timeout, elapsed);
            }
            break;
        case CMD_ZOOM_STOP:
            if (usable)
                StopRun(*shared, timeout);
            break;
        case CMD_ZOOM_OUT:
            if (usable) {
                StopRun(*shared, timeout);
                shared->direction = -1;
                // An unbounded duration keeps the run going until the camcorder stops reporting
                // out.
                shared->duration = std::numeric_limits<unsigned>::max();
                StartRun(*shared, timeout, elapsed);
            }
            break;
        default:
            return LoopReply::Default;
        }
        return LoopReply::Handled;
    });
    return 0;
}
