/*
 * Each axis moves along a straight segment from the pose at the last retarget toward a clamped
 * target, starting at m_start. The current pose is not stored but computed from the elapsed time
 * and the slew speed. For that reason MoveTo, MoveBy, IsMoving and Publish all go through PoseAt.
 * Zoom changes take effect at once. Publish writes the computed pose into the mapping that
 * OpenPose created.
 */
#include "outside/headservice/SimulatedHead.h"

#include <algorithm>
#include <cmath>

namespace headservice {

CSimulatedHead::CSimulatedHead(int handle, std::string version, HeadLimits limits, double degreesPerSecond)
    : m_handle(handle), m_version(std::move(version)), m_limits(limits), m_speed(degreesPerSecond) {
    // A head starts at its home, the middle of its range as far as the limits allow.
    double pan = std::clamp(0.0, m_limits.panMin, m_limits.panMax);
    // std::clamp needs the minimum to be no larger than the maximum. Example: tilt limits 10,50
    // give a home tilt of 10.
    double tilt = std::clamp(0.0, m_limits.tiltMin, m_limits.tiltMax);
    m_pan = {pan, pan};
    m_tilt = {tilt, tilt};
}

std::string CSimulatedHead::ExtendedName() const {
    return "Tiltrax Velk " + std::to_string(m_handle);
}

double CSimulatedHead::Axis::At(double seconds, double speed) const {
    double distance = to - from;
    // A speed of 0 makes moves instant. Example: from 0 to 90 at 90 deg/s gives 45 after 0.5 s and
    // exactly 90 from 1 s on; from 10 to -20 at 10 deg/s gives 0 after 1 s.
    double travelled = speed > 0 ? speed * seconds : std::abs(distance);
    if (travelled >= std::abs(distance))
        return to;
    return from + std::copysign(travelled, distance);
}

outside::HeadPose CSimulatedHead::PoseAt(Clock::time_point now) const {
    double seconds = std::chrono::duration<double>(now - m_start).count();
    return {m_pan.At(seconds, m_speed), m_tilt.At(seconds, m_speed), m_zoom};
}

bool CSimulatedHead::IsMoving(Clock::time_point now) const {
    auto pose = PoseAt(now);
    // Exact comparison works because At returns to itself once the axis has arrived.
    return pose.pan != m_pan.to || pose.tilt != m_tilt.to;
}

void CSimulatedHead::Retarget(double pan, double tilt, Clock::time_point now) {
    auto pose = PoseAt(now);
    // The new segment starts at the current pose, so a move retargeted halfway keeps the position
    // continuous; both axes restart together.
    m_pan = {pose.pan, std::clamp(pan, m_limits.panMin, m_limits.panMax)};
    m_tilt = {pose.tilt, std::clamp(tilt, m_limits.tiltMin, m_limits.tiltMax)};
    m_start = now;
}

void CSimulatedHead::MoveTo(double pan, double tilt, Clock::time_point now) {
    Retarget(pan, tilt, now);
}

void CSimulatedHead::MoveBy(double pan, double tilt, Clock::time_point now) {
    // The move is relative to where the head is now, not to its target: a head bound for 90 but
    // now at 30 aims at 40 after MoveBy(10, 0).
    auto pose = PoseAt(now);
    Retarget(pose.pan + pan, pose.tilt + tilt, now);
}

bool CSimulatedHead::Zoom(const std::string& word) {
    // Example: zoom 995 with step 10 and maximum 1000 goes to 1000. The two stop words are
    // accepted without any change.
    if (word == "in")
        m_zoom = std::min(m_zoom + m_zoomStep, m_limits.zoomMax);
    else if (word == "out")
        m_zoom = std::max(m_zoom - m_zoomStep, m_limits.zoomMin);
    else if (word == "home")
        m_zoom = m_limits.zoomMin;
    else if (word != "stop" && word != "stop_after_1_step")
        return false;
    return true;
}

bool CSimulatedHead::SetOpticalZoom(int percent) {
    // This always succeeds, because a percent outside the limits is clamped.
    m_zoom = std::clamp(static_cast<double>(percent), m_limits.zoomMin, m_limits.zoomMax);
    return true;
}

bool CSimulatedHead::SetZoomStepSize(int percent) {
    if (percent <= 0)
        return false;
    m_zoomStep = percent;
    return true;
}

bool CSimulatedHead::SetZoomSpeed(int speed) {
    if (speed < 0)
        return false;
    m_zoomSpeed = speed;
    return true;
}

bool CSimulatedHead::OpenPose() {
    return m_poseMap.Create(outside::HeadPoseMappingName(m_handle), sizeof(outside::HeadPoseRecord)) ==
           ERROR_SUCCESS;
}

void CSimulatedHead::Publish(Clock::time_point now) {
    // Unless OpenPose succeeded, Publish does nothing.
    if (m_poseMap.IsOpen())
        outside::WriteHeadPose(static_cast<outside::HeadPoseRecord*>(m_poseMap.Data()), PoseAt(now));
}

} // namespace headservice
