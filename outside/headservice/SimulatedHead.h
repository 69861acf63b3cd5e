#pragma once
// One simulated pan/tilt head: its position follows moves at a set slew speed and stays within its
// limits, its zoom follows the zoom commands, and its pose is published in a named mapping for the
// synthetic camera (outside/HeadPose.h).

#include "outside/HeadPose.h"
#include "platform/NamedMapping.h"

#include <chrono>
#include <string>

namespace headservice {

struct HeadLimits {
    double panMin = -170.0, panMax = 170.0;
    double tiltMin = -90.0, tiltMax = 90.0;
    double zoomMin = 100.0, zoomMax = 1000.0;
};

class CSimulatedHead {
public:
    using Clock = std::chrono::steady_clock;

    CSimulatedHead(int handle, std::string version, HeadLimits limits, double degreesPerSecond);

    int Handle() const { return m_handle; }
    const std::string& Version() const { return m_version; }
    std::string ExtendedName() const;

    // Targets are clamped to the limits; the head gets there at its slew speed.
    void MoveTo(double pan, double tilt, Clock::time_point now);
    void MoveBy(double pan, double tilt, Clock::time_point now);
    // Where the head is at that time.
    outside::HeadPose PoseAt(Clock::time_point now) const;
    bool IsMoving(Clock::time_point now) const;

    // The zoom commands; false for a word or value the head does not know.
    bool Zoom(const std::string& word);
    bool SetOpticalZoom(int percent);
    bool SetZoomStepSize(int percent);
    bool SetZoomSpeed(int speed);
    int ZoomStepSize() const { return m_zoomStep; }
    int ZoomSpeed() const { return m_zoomSpeed; }

    // Opens the pose mapping; Publish writes the pose at that time.
    bool OpenPose();
    void Publish(Clock::time_point now);

private:
    struct Axis {
        double from = 0.0;
        double to = 0.0;
        double At(double seconds, double speed) const;
    };
    void Retarget(double pan, double tilt, Clock::time_point now);

    int m_handle = 0;
    std::string m_version;
    HeadLimits m_limits;
    double m_speed = 90.0;
    Axis m_pan, m_tilt;
    Clock::time_point m_start{};
    double m_zoom = 100.0;
    int m_zoomStep = 10;
    int m_zoomSpeed = 1;
    platform::CNamedMapping m_poseMap;
};

} // namespace headservice
