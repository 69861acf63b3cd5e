// The closed tracking loop with every component a program of its own: tiltrax-service moves the head and
// publishes its pose, the synthetic camera inside lumivue draws the scene from that pose, and lumivue
// (under camera-host) tracks the subject and moves the head. The test reads the head's pose.
#include "camera/RegisteredMessages.h"
#include "camera/WDMVideo.h"
#include "outside/capturio/MappedHeadPose.h"
#include "platform/Messages.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <thread>

using namespace corvanta::test;

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

const std::string kSceneKey = "Software\\Corvanta\\Capturio\\Synthetic\\0";
// Degrees per pixel at 176 x 144.
constexpr double kPanPerPixel = 44.76 / 176.0;
constexpr double kTiltPerPixel = 38.6 / 144.0;

bool ProcessRuns(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

void StoreSpeed(double speed) {
    platform::CRegKey key;
    key.Create(HKEY_LOCAL_MACHINE, CameraKey("cam1") + "\\HD");
    key.SetValue("SPEED", REG_BINARY, &speed, sizeof speed);
}

// The scene (subject place and drift in degrees) and the camera's settings, stored before start.
void Prepare(const std::string& subject, const std::string& drift, DWORD mode, double speed = 6.0) {
    StoreString(kSceneKey, "Subject", subject);
    StoreString(kSceneKey, "Drift", drift);
    StoreString(kSceneKey, "Discs", "");
    StoreDword(kSceneKey, "Head", 0);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 176);
    StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 144);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", mode);
    StoreSpeed(speed);
}

// The camera under its host; the time its video opened (the greeting to the cell).
struct Camera {
    Host host{"cam1"};
    Clock::time_point started = Clock::now();
    Clock::time_point opened;
    HWND window = 0; // the main window: the sender the greeting names
    Camera() {
        EXPECT_TRUE(
            host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));
        opened = Clock::now();
        for (const auto& line : host.lines)
            if (line.rfind("record code 0 ", 0) == 0 && line.rfind(" from ") != std::string::npos)
                window = std::stoi(line.substr(line.rfind(" from ") + 6));
    }
    ~Camera() {
        host.Ctl({"send", "8"});
        host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30));
    }
};

outside::HeadPose Pose() {
    static capturio::CMappedHeadPose source;
    outside::HeadPose pose;
    source.ReadPose(0, pose);
    return pose;
}

// Samples the pose every 50 ms until the time is up or the check fails; the first failing pose.
bool Holds(Clock::time_point until, const std::function<bool(const outside::HeadPose&)>& check,
           outside::HeadPose* failed = nullptr) {
    while (Clock::now() < until) {
        outside::HeadPose pose = Pose();
        if (!check(pose)) {
            if (failed)
                *failed = pose;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Waits until the check holds, at most until then.
bool Eventually(Clock::time_point until, const std::function<bool(const outside::HeadPose&)>& check) {
    return !Holds(until, [&](const outside::HeadPose& pose) { return !check(pose); });
}

bool Near(const outside::HeadPose& pose, double pan, double tilt, double margin) {
    return std::fabs(pose.pan - pan) <= margin && std::fabs(pose.tilt - tilt) <= margin;
}

// How many times the head was sent buffering on, move_to, buffering off, flush buffer in a row.
int MoveSequences(HeadService& service) {
    std::vector<std::string> commands;
    for (const auto& line : service.Log())
        commands.push_back(line.command);
    int n = 0;
    for (std::size_t i = 0; i + 3 < commands.size(); ++i)
        n += commands[i] == "buffering on" && commands[i + 1] == "move_to" &&
             commands[i + 2] == "buffering off" && commands[i + 3] == "flush buffer";
    return n;
}

// The drifting subject's place at a time, for the scene's start somewhere between two times: the
// pose is near it when it is within the margin of the place for some start in that range.
struct Drift {
    Clock::time_point earliest, latest;
    double speed;
    bool NearAt(double position, Clock::time_point now, double margin) const {
        const double far = speed * Seconds(now - earliest).count();
        const double close = speed * Seconds(now - latest).count();
        return position >= std::min(close, far) - margin && position <= std::max(close, far) + margin;
    }
};

class TrackingE2E : public ::testing::Test {
protected:
    void SetUp() override { setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1); }
};

} // namespace

TEST_F(TrackingE2E, ColourTrackingCentresTheSubjectAndHoldsItAtAnyStoredSpeed) {
    // At speed 6 the loop settles within the head-unit margin and stays there. A stored 20 lies above
    // the range and works as the fastest, 10: near the middle each step moves by the whole offset it
    // is given, and an offset taken from a frame in which the last move has not yet shown (the head
    // still slewing, the tracker's centre still settling) is moved again: the head hunts around the
    // subject, the more so the fewer frames a loaded machine makes between steps. It never runs away:
    // the subject stays in the middle half of the picture.
    struct Case {
        double speed;
        double panMargin, tiltMargin;
    };
    const Case cases[] = {{6.0, 4.5, 4.5}, {20.0, 44.76 / 4, 38.6 / 4}};
    for (const Case& c : cases) {
        HeadService service({"--heads", "1", "--speed", "60"});
        Prepare("10,-5", "0,0", 2, c.speed);
        Camera camera;
        // Once the video runs the head comes to point at the subject within the head-unit margin,
        // and stays with it for 5 s.
        ASSERT_TRUE(Eventually(camera.opened + std::chrono::seconds(30),
                               [](const outside::HeadPose& p) { return Near(p, 10.0, -5.0, 4.5); }))
            << "speed " << c.speed << ": pose " << Pose().pan << ", " << Pose().tilt;
        outside::HeadPose failed;
        EXPECT_TRUE(Holds(
            Clock::now() + std::chrono::seconds(5),
            [&](const outside::HeadPose& p) {
                return std::fabs(p.pan - 10.0) <= c.panMargin && std::fabs(p.tilt + 5.0) <= c.tiltMargin;
            },
            &failed))
            << "speed " << c.speed << ": pose " << failed.pan << ", " << failed.tilt;
        EXPECT_GE(MoveSequences(service), 2) << c.speed;
        EXPECT_TRUE(ProcessRuns(camera.host.cameraPid));
    }
}

TEST_F(TrackingE2E, ADriftingSubjectStaysNearTheMiddle) {
    struct Case {
        const char* drift;
        bool pan;
        double marginDegrees;
    };
    const Case cases[] = {{"2,0", true, 44 * kPanPerPixel}, {"0,2", false, 36 * kTiltPerPixel}};
    for (const Case& c : cases) {
        HeadService service({"--heads", "1", "--speed", "60"});
        Prepare("0,0", c.drift, 2);
        Camera camera;
        const Drift drift{camera.started, camera.opened, 2.0};
        outside::HeadPose failed;
        EXPECT_TRUE(Holds(
            camera.opened + std::chrono::seconds(10),
            [&](const outside::HeadPose& p) {
                return drift.NearAt(c.pan ? p.pan : p.tilt, Clock::now(), c.marginDegrees);
            },
            &failed))
            << c.drift << ": pose " << failed.pan << ", " << failed.tilt;
    }
}

TEST_F(TrackingE2E, MotionDetectionWithoutFixateLeavesTheHeadStill) {
    HeadService service({"--heads", "1", "--speed", "60"});
    Prepare("10,-5", "0,0", 6);
    Camera camera;
    outside::HeadPose failed;
    EXPECT_TRUE(Holds(
        camera.opened + std::chrono::seconds(4),
        [](const outside::HeadPose& p) { return Near(p, 0.0, 0.0, 0.01); }, &failed))
        << failed.pan << ", " << failed.tilt;
}

TEST_F(TrackingE2E, MotionDetectionWithFixateHandsAMoverOverAndFollowsIt) {
    HeadService service({"--heads", "1", "--speed", "60"});
    // Only a red disc, leaving the centre at 2 degrees a second; the subject is out of view.
    Prepare("60,0", "0,0", 14);
    StoreString(kSceneKey, "Discs", "0,0,4,2,0,#d03030");
    Camera camera;
    const Drift disc{camera.started, camera.opened, 2.0};
    // Handed over and followed: the head turns after it, however long this machine took to get
    // there, and from then on the disc stays in the picture.
    ASSERT_TRUE(Eventually(camera.opened + std::chrono::seconds(30),
                           [](const outside::HeadPose& p) { return p.pan >= 1.0; }))
        << "pose " << Pose().pan << ", " << Pose().tilt;
    const double inView = 80 * kPanPerPixel;
    outside::HeadPose failed;
    EXPECT_TRUE(Holds(
        Clock::now() + std::chrono::seconds(6),
        [&](const outside::HeadPose& p) {
            return disc.NearAt(p.pan, Clock::now(), inView) && std::fabs(p.tilt) <= 64 * kTiltPerPixel;
        },
        &failed))
        << failed.pan << ", " << failed.tilt;
}

TEST_F(TrackingE2E, AStalledHeadServiceSlowsTheLoopAndTheHeadFollowsAgainAfter) {
    struct Case {
        const char* stall;
        const char* resume;
    };
    const Case cases[] = {{"silence on", "silence off"}, {"delay 1500", "delay 0"}};
    for (const Case& c : cases) {
        HeadService service({"--heads", "1", "--speed", "60"});
        Prepare("0,0", "2,0", 2);
        Camera camera;
        const Drift drift{camera.started, camera.opened, 2.0};
        const double margin = 44 * kPanPerPixel;
        ASSERT_TRUE(Eventually(camera.opened + std::chrono::seconds(30), [&](const outside::HeadPose& p) {
            return p.pan > 1.0 && drift.NearAt(p.pan, Clock::now(), margin);
        })) << c.stall;
        ASSERT_EQ(service.Ctl(c.stall), "ok");
        std::this_thread::sleep_for(std::chrono::seconds(5));
        ASSERT_EQ(service.Ctl(c.resume), "ok");
        EXPECT_TRUE(ProcessRuns(camera.host.cameraPid)) << c.stall;
        EXPECT_TRUE(
            Eventually(Clock::now() + std::chrono::seconds(30),
                       [&](const outside::HeadPose& p) { return drift.NearAt(p.pan, Clock::now(), margin); }))
            << c.stall << ": pose " << Pose().pan;
        EXPECT_TRUE(ProcessRuns(camera.host.cameraPid)) << c.stall;
    }
}

TEST_F(TrackingE2E, AClickOnAnotherSubjectMovesThereAndTrackingStaysWithIt) {
    RegisterMessages();
    // A in the middle, B standing 10 degrees to the right; a head that ends each move within a frame.
    HeadService service({"--heads", "1", "--speed", "2000"});
    Prepare("0,0", "0,0", 2);
    StoreString(kSceneKey, "Discs", "-10,0,4");
    Camera camera;
    ASSERT_NE(camera.window, 0);
    auto atA = [](const outside::HeadPose& p) { return Near(p, 0.0, 0.0, 4.5); };
    ASSERT_TRUE(Eventually(Clock::now() + std::chrono::seconds(30), atA));

    // A click on B where it stands: the head goes there.
    const outside::HeadPose pose = Pose();
    const int x = static_cast<int>(88 + (pose.pan + 10.0) / kPanPerPixel);
    const int y = static_cast<int>(72 - pose.tilt / kTiltPerPixel);
    ASSERT_TRUE(platform::PostMessage(camera.window, RegMsg("MOUSE____________EVENT"), WM_LBUTTONDOWN,
                                      MakePointParam(x, y)));
    ASSERT_TRUE(Eventually(Clock::now() + std::chrono::seconds(30),
                           [](const outside::HeadPose& p) { return Near(p, -10.0, 0.0, 4.5); }))
        << "clicked at " << x << "," << y << "; pose " << Pose().pan << ", " << Pose().tilt;
    const double reachedB = Pose().pan;

    // From now on B drifts away at 1 degree a second (from when the camera takes the change up): it
    // lies between where it stood and where it would be, had it drifted since the change was stored.
    const Clock::time_point drifting = Clock::now();
    StoreString(kSceneKey, "Discs", "-10,0,4,-1,0");
    auto withB = [&](const outside::HeadPose& p, double margin) {
        const double gone = Seconds(Clock::now() - drifting).count();
        return p.pan <= -10.0 + margin && p.pan >= -10.0 - gone - margin && std::fabs(p.tilt) <= margin;
    };
    // For 10 s and more the head keeps B in the picture (its centre within 18 degrees, the picture
    // being 44.76 wide) and never comes back to A.
    outside::HeadPose failed;
    EXPECT_TRUE(Holds(
        Clock::now() + std::chrono::seconds(10),
        [&](const outside::HeadPose& p) { return withB(p, 18.0) && !atA(p); }, &failed))
        << failed.pan << ", " << failed.tilt;
    // B drifted 10 degrees and more meanwhile: the head is with it there, having followed it.
    EXPECT_TRUE(
        Eventually(Clock::now() + std::chrono::seconds(30),
                   [&](const outside::HeadPose& p) { return withB(p, 4.5) && p.pan <= reachedB - 8.0; }))
        << "from " << reachedB << " to " << Pose().pan;
    EXPECT_FALSE(atA(Pose())) << Pose().pan;
    StoreString(kSceneKey, "Discs", "");
}
