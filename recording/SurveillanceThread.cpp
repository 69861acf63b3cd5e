/*
 * Runs the camera's stillness worker as a command loop. Its timed wait is m_wait, and Tick runs
 * each time that wait ends. The run command sets the first wait from the owner's interval and
 * pause sets it to INFINITE. Each tick saves one frame and sets the next wait. The owner pointer
 * is read and called only under m_ownerLock, so SetOwner blocks while a tick is saving a frame.
 */
#include "recording/SurveillanceThread.h"

#include <algorithm>

namespace {

// The owner's interval is never below kMinStillnessIntervalMs, so a stored 20 becomes 50.
DWORD IntervalOf(IStillnessOwner& owner) {
    return std::max(owner.GetStillnessInterval(), kMinStillnessIntervalMs);
}

} // namespace

CSurveillanceThread::CSurveillanceThread() {
    m_commandsEnabled = TRUE;
}

CSurveillanceThread::~CSurveillanceThread() {
    StopAndWaitForEnd();
}

void CSurveillanceThread::SetCapvid(CCapvid* capvid) {
    std::lock_guard guard(m_lock);
    m_capvid = capvid;
}

CCapvid* CSurveillanceThread::GetCapvid() const {
    std::lock_guard guard(m_lock);
    return m_capvid;
}

void CSurveillanceThread::SetOwner(IStillnessOwner* owner) {
    std::lock_guard guard(m_ownerLock);
    m_owner = owner;
}

DWORD CSurveillanceThread::ThreadHandler() {
    m_wait = INFINITE;
    RunCommandLoop(
        m_wait,
        [this] {
            Tick();
            return true;
        },
        [this](UINT code, void*) {
            switch (code) {
            case CMD_START:
                return LoopReply::Handled; // the owner's run command starts the saves
            case CMD_RUN:
                // A run that arrives while paused leaves the wait as it is, so run alone does not
                // restart a paused thread.
                if (GetState() != STATE_PAUSED) {
                    std::lock_guard guard(m_ownerLock);
                    m_wait = m_owner ? IntervalOf(*m_owner) : INFINITE;
                }
                return LoopReply::Default;
            case CMD_PAUSE:
                if (GetState() != STATE_PAUSED)
                    m_wait = INFINITE;
                return LoopReply::Default;
            default:
                return LoopReply::Default;
            }
        });
    return 0;
}

void CSurveillanceThread::Tick() {
    std::lock_guard guard(m_ownerLock);
    IStillnessOwner* owner = m_owner;
    if (!owner || !owner->IsStillnessGateOpen()) {
        m_wait = kGateClosedWaitMs;
        return;
    }
    const DWORD interval = IntervalOf(*owner);
    int spent = -1;
    // Worked example with an interval of 1000: spent 300 gives a wait of 700, spent 1500 gives 0,
    // and spent -1 (nothing stored) gives the full 1000.
    owner->SaveStillnessFrame(spent);
    // Start to start: the save's own time comes off the wait, which stays within 0..interval.
    if (spent < 0 || static_cast<DWORD>(spent) > interval)
        m_wait = spent < 0 ? interval : 0;
    else
        m_wait = interval - static_cast<DWORD>(spent);
}
