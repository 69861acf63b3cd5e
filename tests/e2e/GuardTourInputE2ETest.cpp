// What reaches the guard tour and the zoom from outside, against the whole camera: tiltrax-service
// with one head of version 1.2 at (0, 0) that moves at once (pan limits of +-80 degrees), lumivue on
// the synthetic camera at 320 x 240 under camera-host. Input comes as a click or keys posted to the
// camera's window, the scene changed in the synthetic camera's settings, requests of the command
// socket and of the web server; the test reads the head's pose and the zoom the camera reports.
#include "camera/RegisteredMessages.h"
#include "camera/WDMVideo.h"
#include "platform/Messages.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/e2e/TourSupport.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace corvanta::test;
using namespace tourtest;

namespace {

const std::string kSceneKey = "Software\\Corvanta\\Capturio\\Synthetic\\0";
const std::string kTourKey = CameraKey("cam1") + "\\Surveillance\\GuardTour";

std::vector<std::string> HeadArguments() {
    return {"--heads", "1", "--versions", "1.2", "--speed", "0", "--pan-limits", "-80,80"};
}

// The camera under its host, once its video runs: its main window (the sender its greeting
// names) and its command socket; it is told to quit at the end.
struct Camera {
    Host host{"cam1"};
    HWND window = 0;
    int csPort = 0;
    int httpPort = 0;
    Camera() {
        setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
        EXPECT_TRUE(
            host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));
        for (const auto& line : host.lines)
            if (line.rfind("record code 0 ", 0) == 0 && line.rfind(" from ") != std::string::npos)
                window = std::stoi(line.substr(line.rfind(" from ") + 6));
        csPort = static_cast<int>(ReadDword(CameraKey("cam1") + "\\PHPSocket", "Port"));
        httpPort = static_cast<int>(ReadDword(CameraKey("cam1") + "\\HttpSvr", "Port"));
        EXPECT_TRUE(WaitFor([&] { return Accepts(csPort) && Accepts(httpPort); }, 60000));
    }
    ~Camera() {
        host.Ctl({"send", "8"});
        EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
    }
    std::string Cs(const std::string& code, const std::string& field = "") const {
        const cstest::CCsClient client(csPort);
        return field.empty() ? client.cs(code, "console", "127.0.0.1")
                             : client.cs(code, "console", "127.0.0.1", field);
    }
    // The console's web request to move by nothing and zoom to the percent: the page's script call.
    std::string WebZoom(int percent) const {
        return webtest::Curl(
                   {QString("http://127.0.0.1:%1/a.skeyracontrol?UserID=console&XPos=0&YPos=0&ZPos=%2")
                        .arg(httpPort)
                        .arg(percent)})
            .out.toStdString();
    }
};

// Samples the pose every 20 ms until the time is up or the check fails.
bool Holds(std::chrono::milliseconds span, const std::function<bool(const outside::HeadPose&)>& check,
           outside::HeadPose& last) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
        last = Pose();
        if (!check(last))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits (at most 60 s) until the check holds; fails as soon as the guard fails first.
bool EventuallyWhile(const std::function<bool(const outside::HeadPose&)>& check,
                     const std::function<bool(const outside::HeadPose&)>& guard, outside::HeadPose& last) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
        last = Pose();
        if (check(last))
            return true;
        if (!guard(last))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

// Tracking in the dwell: the head follows a subject that moves while the tour waits, and only after
// more than ten still polls once it has stopped, half a second apart with a time-out of 5 s, does
// the tour go on to its next preset.
TEST(GuardTourInputE2E, TheTourWaitsWhileTheHeadFollowsAMovingSubjectAndGoesOnWhenAllIsStill) {
    HeadService service(HeadArguments());
    PrepareTour("82:75:89", 10, 5);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 2);
    // The subject out of reach; a disc of its colour, still, at (-70, 0).
    StoreString(kSceneKey, "Subject", "170,0");
    StoreString(kSceneKey, "Drift", "0,0");
    StoreString(kSceneKey, "Discs", "-70,0");
    StoreDword(kSceneKey, "Head", 0);
    Camera camera;

    // (0, 0) shows nothing to track: after the dwell the tour goes to (-70, 0), where the leg ends
    // and tracking takes the disc.
    ASSERT_TRUE(Reaches(-70, 0)) << Pose().pan;
    outside::HeadPose rest;
    ASSERT_TRUE(Settles(rest));
    // The disc sets off at 2 degrees a second on both axes. The head follows it up and along; the
    // tour waits meanwhile (its next leg would run flat to (70, 0) at over 5 degrees a tick).
    StoreString(kSceneKey, "Discs", "-70,0,4,2,2");
    outside::HeadPose last;
    ASSERT_TRUE(EventuallyWhile([](const outside::HeadPose& p) { return p.pan >= -64 && p.tilt >= 6; },
                                [](const outside::HeadPose& p) { return p.pan <= -50; }, last))
        << last.pan << ", " << last.tilt;

    // The disc stops and leaves the picture. (Left in view, still, the tracker's centre of it may
    // step round a small cycle wider than the stillness margin at some head positions, and then no
    // poll counts as still.)
    StoreString(kSceneKey, "Discs", "");
    const auto stop = Clock::now();
    // Eleven still polls half a second apart; the polls just before the stop may count as still
    // already (the head's steps are uneven), so the lower bound leaves room for a few.
    ASSERT_TRUE(EventuallyWhile([](const outside::HeadPose& p) { return p.pan > -40; },
                                [](const outside::HeadPose&) { return true; }, last))
        << last.pan << ", " << last.tilt;
    EXPECT_GE(Clock::now() - stop, std::chrono::seconds(3));
    // The leg of entry 89.
    EXPECT_TRUE(Reaches(70, 0)) << Pose().pan << ", " << Pose().tilt;
}

// A click on the video pauses the tour where it is. With "BreakCycle" set nothing moves it on; else
// it goes on after the time-out (2 s), to the preset it was heading for and then the next.
TEST(GuardTourInputE2E, AClickPausesTheTourAndBreakCycleDecidesWhetherItGoesOn) {
    RegisterMessages();
    struct Case {
        DWORD breakCycle;
        bool goesOn;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        HeadService service(HeadArguments());
        // Speed "5": steps of about half a degree, so the 70 degree leg takes well over a second.
        PrepareTour("82:75:89", 5, 2);
        StoreDword(kTourKey, "BreakCycle", c.breakCycle);
        Camera camera;
        ASSERT_NE(camera.window, 0);

        // On the way from (0, 0) to (-70, 0), a click in the middle of the picture (it moves the
        // head by nothing).
        ASSERT_TRUE(WaitFor(
            [] {
                const double pan = Pose().pan;
                return pan < -10 && pan > -35;
            },
            60000))
            << Pose().pan;
        ASSERT_TRUE(platform::PostMessage(camera.window, RegMsg("MOUSE____________EVENT"), WM_LBUTTONDOWN,
                                          MakePointParam(160, 120)));
        const auto clicked = Clock::now();
        outside::HeadPose rest;
        ASSERT_TRUE(Settles(rest)) << c.breakCycle;
        EXPECT_GT(rest.pan, -65.0) << c.breakCycle << ": the leg was not interrupted";

        outside::HeadPose last;
        const auto stays = [&](const outside::HeadPose& p) {
            return std::fabs(p.pan - rest.pan) <= 0.01 && std::fabs(p.tilt - rest.tilt) <= 0.01;
        };
        if (!c.goesOn) {
            // Three time-outs and more: the head stays.
            EXPECT_TRUE(Holds(std::chrono::seconds(6), stays, last)) << last.pan << ", " << last.tilt;
        } else {
            ASSERT_TRUE(EventuallyWhile([&](const outside::HeadPose& p) { return !stays(p); },
                                        [](const outside::HeadPose&) { return true; }, last));
            EXPECT_GE(Clock::now() - clicked, std::chrono::milliseconds(1900));
            EXPECT_TRUE(Reaches(-70, 0)) << Pose().pan;
            EXPECT_TRUE(Reaches(70, 0)) << Pose().pan;
        }
    }
}

// "HomeWithTrackingTimeout" set: the tour's resume after a dwell brings the zoom home (the digital
// zoom back to 100 %); not set, the zoom stays.
TEST(GuardTourInputE2E, AResumeOfTheTourResetsTheZoomOnlyWhenAsked) {
    for (DWORD home : {1u, 0u}) {
        HeadService service(HeadArguments());
        PrepareTour("82:75:89", 10, 1);
        StoreDword(CameraKey("cam1") + "\\Zoom", "HomeWithTrackingTimeout", home);
        Camera camera;
        ASSERT_TRUE(Reaches(-70, 0)) << Pose().pan;
        EXPECT_EQ(camera.Cs("SJ", "250"), "Succ=TRUE&ZoomPos=  250\n") << home;
        EXPECT_EQ(camera.Cs("GJ"), "Succ=TRUE&ZoomPos=  250\n") << home;
        // At least one resume after the zoom: the one that leaves (70, 0).
        ASSERT_TRUE(Reaches(70, 0)) << Pose().pan;
        ASSERT_TRUE(Reaches(0, 0)) << Pose().pan;
        if (home != 0) {
            std::string zoom;
            EXPECT_TRUE(WaitFor(
                [&] {
                    zoom = camera.Cs("GJ");
                    return zoom == "Succ=TRUE&ZoomPos=  100\n";
                },
                30000))
                << zoom;
        } else {
            EXPECT_EQ(camera.Cs("GJ"), "Succ=TRUE&ZoomPos=  250\n");
        }
    }
}

// The digital zoom from outside: the web page's zoom request to 250 % and back to 100 % answers
// with the zoom reached, and ten presses of the pad's plus, a tenth of a step each, give 110 %.
TEST(GuardTourInputE2E, TheWebZoomRequestAndThePadsPlusMoveTheDigitalZoom) {
    HeadService service(HeadArguments());
    PrepareTour("82", 10, 1);
    StoreDword(kTourKey, "Enable", 0);
    Camera camera;
    ASSERT_NE(camera.window, 0);

    // The video may still be starting: the request zooms (absolutely) only once it runs.
    std::string reply;
    EXPECT_TRUE(WaitFor(
        [&] {
            reply = camera.WebZoom(250);
            return reply.find("ResponseMoveRequest('TRUE'") != std::string::npos &&
                   reply.find("','250', '") != std::string::npos;
        },
        60000))
        << reply;
    EXPECT_EQ(camera.Cs("GJ"), "Succ=TRUE&ZoomPos=  250\n");
    reply = camera.WebZoom(100);
    EXPECT_NE(reply.find("ResponseMoveRequest('TRUE'"), std::string::npos) << reply;
    EXPECT_NE(reply.find("','100', '"), std::string::npos) << reply;
    EXPECT_EQ(camera.Cs("GJ"), "Succ=TRUE&ZoomPos=  100\n");

    constexpr WPARAM kPadPlus = 0x6B;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(platform::PostMessage(camera.window, WM_KEYDOWN, kPadPlus, 0));
        ASSERT_TRUE(platform::PostMessage(camera.window, WM_KEYUP, kPadPlus, 0));
    }
    std::string zoom;
    EXPECT_TRUE(WaitFor(
        [&] {
            zoom = camera.Cs("GJ");
            return zoom == "Succ=TRUE&ZoomPos=  110\n";
        },
        30000))
        << zoom;
}
