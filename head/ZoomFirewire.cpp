/*
 * Drives a camcorder's zoom by time: steps become run durations that are posted to a worker
 * thread, which the constructor starts and waits for and the destructor stops. Moves go through a
 * mutex, and a run in progress in the same direction is lengthened rather than restarted.
 */
#include "head/ZoomFirewire.h"

#include "common/Helpers.h"
#include "head/PTZCrossbar.h"
#include "head/ZoomCapture.h"

#include <cmath>

CZoomFirewire::CZoomFirewire(int deviceIndex, IZoomCapture& capture)
    : CZoom(kClassName, 100, 10000), m_deviceName(capture.GetVideoDeviceName(deviceIndex)),
      m_devicePath(capture.GetVideoDevicePath(deviceIndex)),
      m_thread(std::make_unique<CZoomFirewireThread>(deviceIndex, capture)) {
    m_stepSize = 2;
    m_thread->Start();
    m_inert = !m_thread->WaitForState(CThread::STATE_RUNNING, kStartWaitPolls);
}

CZoomFirewire::~CZoomFirewire() {
    DWORD code = 0;
    if (!m_thread->Stop(code, kStopPolls))
        m_thread->Kill(0, TRUE);
}

int CZoomFirewire::ZoomSteps(float steps) {
    std::lock_guard guard(m_lock);
    if (m_inert)
        return kDone;
    m_accumulated += steps;
    // Below half a step nothing moves: 0.3 and then 0.3 add up to 0.6, which runs.
    if (std::fabs(m_accumulated) >= 0.5f) {
        const int direction = m_accumulated > 0.0f ? 1 : -1;
        // Example: 1.5 steps at step size 2 run for 1.5 x 2 x 100 = 300 ms.
        const auto duration =
            static_cast<unsigned>(std::fabs(m_accumulated) * static_cast<float>(m_stepSize) * 100.0f);
        if (m_thread->GetState() == CZoomFirewireThread::STATE_ZOOMING &&
            m_thread->GetDirection() == direction) {
            m_thread->AddDuration(duration);
        } else {
            m_thread->PostZoomStart(direction, duration);
        }
        // Only an amount that ran is spent; smaller ones add up with the next steps.
        m_accumulated = 0.0f;
    }
    return kDone;
}

int CZoomFirewire::ZoomTo(float percent) {
    // The distance from the manager's zoom is turned into steps by dividing it by the manager's
    // zoom step.
    if (m_owner)
        ZoomSteps((percent - m_owner->GetZoom()) / m_owner->GetZoomStep());
    return kDone;
}

int CZoomFirewire::Home() {
    if (!m_inert)
        m_thread->PostCommand(CZoomFirewireThread::CMD_ZOOM_OUT);
    return kDone;
}

std::string CZoomFirewire::IdentifierOf(const std::string& devicePath) {
    return Md5HexDigest(kClassName + devicePath);
}
