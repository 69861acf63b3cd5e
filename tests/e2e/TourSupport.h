#pragma once
// Helpers of the guard tour's whole-program tests: the head's pose as tiltrax-service publishes it,
// waits on it, and the tour's settings stored before the camera starts.

#include "outside/capturio/MappedHeadPose.h"
#include "tests/camera/CameraTestSupport.h"

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace tourtest {

using Clock = std::chrono::steady_clock;
using corvanta::test::CameraKey;
using corvanta::test::StoreDword;
using corvanta::test::StoreString;

inline outside::HeadPose Pose() {
    static capturio::CMappedHeadPose source;
    outside::HeadPose pose;
    source.ReadPose(0, pose);
    return pose;
}

inline bool Near(const outside::HeadPose& pose, double pan, double tilt) {
    return std::fabs(pose.pan - pan) <= 1.5 && std::fabs(pose.tilt - tilt) <= 1.5;
}

// Waits (at most 60 s) until the head is near the place.
inline bool Reaches(double pan, double tilt) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        if (Near(Pose(), pan, tilt))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The tour "positions" of camera cam1 at 320 x 240, tracking off, pan limits of +-80 degrees.
inline void PrepareTour(const std::string& positions, DWORD speed, DWORD timeout) {
    const std::string tour = CameraKey("cam1") + "\\Surveillance\\GuardTour";
    StoreDword(tour, "Enable", 1);
    StoreString(tour, "MotionType", "viewpoint");
    StoreString(tour, "Pos", positions);
    StoreDword(tour, "MotionSpeed", speed);
    StoreDword(tour, "StillnessTimeout", timeout);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 320);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 240);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 0);
    // Pan limits of +-80 degrees in Tiltrax head units.
    StoreDword(CameraKey("cam1") + "\\HD", "RX_MAX", 125);
    StoreDword(CameraKey("cam1") + "\\HD", "RX_MIN", static_cast<DWORD>(-125));
}

// Waits (at most 20 s) until the head has kept its place for half a second; that place.
inline bool Settles(outside::HeadPose& rest) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    rest = Pose();
    auto since = Clock::now();
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const outside::HeadPose now = Pose();
        if (std::fabs(now.pan - rest.pan) > 0.01 || std::fabs(now.tilt - rest.tilt) > 0.01) {
            rest = now;
            since = Clock::now();
        } else if (Clock::now() - since >= std::chrono::milliseconds(500)) {
            return true;
        }
    }
    return false;
}

} // namespace tourtest
