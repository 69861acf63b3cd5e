// The guard tour against the whole camera: tiltrax-service with one head of version 1.2 at (0, 0)
// that moves at once, lumivue on the synthetic camera at 320 x 240 under camera-host, the tour's
// settings stored before the start. The test reads the head's pose and the service's log.
#include "outside/capturio/MappedHeadPose.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace corvanta::test;

namespace {

using Clock = std::chrono::steady_clock;

outside::HeadPose Pose() {
    static capturio::CMappedHeadPose source;
    outside::HeadPose pose;
    source.ReadPose(0, pose);
    return pose;
}

bool Near(const outside::HeadPose& pose, double pan, double tilt) {
    return std::fabs(pose.pan - pan) <= 1.5 && std::fabs(pose.tilt - tilt) <= 1.5;
}

// Waits (at most 60 s) until the head is near the place.
bool Reaches(double pan, double tilt) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        if (Near(Pose(), pan, tilt))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void PrepareTour(const std::string& positions, DWORD speed, DWORD timeout) {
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

} // namespace

TEST(GuardTourE2E, TheTourVisitsItsPresetsInOrderAndDwellsBetween) {
    HeadService service({"--heads", "1", "--versions", "1.2", "--speed", "0", "--pan-limits", "-80,80"});
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    PrepareTour("82:75:89", 10, 1);
    Host host("cam1");
    ASSERT_TRUE(host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));

    // (0, 0) first, where the head is: the tour dwells, then goes to (-70, 0), (70, 0), (0, 0), ...
    for (const auto& [pan, tilt] : {std::pair{-70.0, 0.0}, {70.0, 0.0}, {0.0, 0.0}, {-70.0, 0.0}}) {
        ASSERT_TRUE(Reaches(pan, tilt)) << pan << " now " << Pose().pan;
        // The dwell lasts the stillness time-out (1 s): nothing moves for a good part of it.
        const auto until = Clock::now() + std::chrono::milliseconds(400);
        while (Clock::now() < until) {
            ASSERT_TRUE(Near(Pose(), pan, tilt)) << pan << " moved to " << Pose().pan;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Each leg opens with "buffering on" and ends with "buffering off", "flush buffer"; between
    // them only moves and reads (the lights aside). The thread's first pause, right after its
    // start, closes no leg. The first
    // move of the leg to (-70, 0) is 39 pixels (5.455 degrees).
    service.Idle();
    std::vector<LoggedRequest> legs;
    for (const auto& line : service.Log())
        if (line.command != "get_device_description" && line.command != "get_position" &&
            line.command != "led on" && line.command != "led off")
            legs.push_back(line);
    bool open = false;
    int legCount = 0;
    std::string firstMove;
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const std::string& command = legs[i].command;
        if (command == "buffering on") {
            EXPECT_FALSE(open) << i;
            open = true;
            ++legCount;
        } else if (command == "buffering off") {
            EXPECT_TRUE(open || legCount == 0) << i; // the pause right after the thread's start
            ASSERT_LT(i + 1, legs.size());
            // Before the first leg the start-up's own requests may come between.
            if (legCount > 0) {
                EXPECT_EQ(legs[i + 1].command, "flush buffer");
            }
            open = false;
        } else if (open) {
            EXPECT_EQ(command, "move_by") << i;
            if (firstMove.empty() && command == "move_by")
                firstMove = legs[i].param;
        }
    }
    EXPECT_GE(legCount, 4);
    EXPECT_NEAR(std::atof(firstMove.c_str()), -5.455, 0.4) << firstMove;

    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
}
