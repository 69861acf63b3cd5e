// The guard tour against the whole camera: tiltrax-service with one head of version 1.2 at (0, 0)
// that moves at once, lumivue on the synthetic camera at 320 x 240 under camera-host, the tour's
// settings stored before the start. The test reads the head's pose and the service's log.
#include "tests/e2e/CameraHostSupport.h"
#include "tests/e2e/TourSupport.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace corvanta::test;
using namespace tourtest;

namespace {

double SecondsSinceEpoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The logged requests from line `from` on, reads and lights left out.
std::vector<LoggedRequest> HeadRequestsFrom(std::size_t from) {
    const std::vector<LoggedRequest> log = ServiceLog();
    std::vector<LoggedRequest> requests;
    for (std::size_t i = from; i < log.size(); ++i) {
        const std::string& command = log[i].command;
        if (command != "get_device_description" && command != "get_position" && command != "led on" &&
            command != "led off")
            requests.push_back(log[i]);
    }
    return requests;
}

// The logged requests from line `from` on that move the head or open and close a leg (reads and
// lights left out), beginning with the first absolute move.
std::vector<LoggedRequest> HeadMovesFromFirstMoveTo(std::size_t from) {
    std::vector<LoggedRequest> moves = HeadRequestsFrom(from);
    std::size_t first = 0;
    while (first < moves.size() && moves[first].command != "move_to")
        ++first;
    moves.erase(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(first));
    return moves;
}

// A closed leg of the tour as the service logged it: "buffering on", relative moves, "buffering
// off", "flush buffer".
struct Leg {
    double opened = 0;   // "buffering on"
    double lastMove = 0; // its last move, or its opening when it moved nothing
    std::string firstMove;
    double pan = 0, tilt = 0; // where it left the head
};

// The tour read from the service's log: its closed legs, where the head is after the last logged
// move, and what broke the legs' form (a head move between legs included).
struct TourLog {
    std::vector<Leg> legs;
    double pan = 0, tilt = 0;
    std::vector<std::string> faults;
};

// The tour in the log from line `from` on. The head starts at (0, 0), moves at once and keeps its
// pan within +-80 degrees; what comes before the first leg is the start-up's.
TourLog ReadTour(std::size_t from) {
    const std::vector<LoggedRequest> requests = HeadRequestsFrom(from);
    TourLog tour;
    Leg leg;
    bool started = false, open = false;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const LoggedRequest& request = requests[i];
        const bool move = request.command == "move_by" || request.command == "move_to";
        if (move) {
            const std::size_t comma = request.param.find(',');
            const double pan = std::atof(request.param.c_str());
            const double tilt = comma == std::string::npos ? 0 : std::atof(request.param.c_str() + comma + 1);
            const bool by = request.command == "move_by";
            tour.pan = std::clamp((by ? tour.pan : 0) + pan, -80.0, 80.0);
            tour.tilt = std::clamp((by ? tour.tilt : 0) + tilt, -90.0, 90.0);
        }
        const std::string at = " (request " + std::to_string(i) + ")";
        if (request.command == "buffering on") {
            if (open)
                tour.faults.push_back("a leg opened inside a leg" + at);
            started = open = true;
            leg = {};
            leg.opened = leg.lastMove = request.time;
        } else if (!started) {
            continue;
        } else if (request.command == "buffering off") {
            if (i + 1 == requests.size())
                break; // its "flush buffer" is still to come
            if (!open)
                tour.faults.push_back("\"buffering off\" outside a leg" + at);
            if (requests[i + 1].command != "flush buffer") {
                tour.faults.push_back("\"buffering off\" without \"flush buffer\"" + at);
                continue;
            }
            ++i;
            if (open) {
                leg.pan = tour.pan;
                leg.tilt = tour.tilt;
                tour.legs.push_back(leg);
            }
            open = false;
        } else if (open) {
            if (request.command != "move_by") {
                tour.faults.push_back("\"" + request.command + "\" inside a leg" + at);
            } else {
                if (leg.firstMove.empty())
                    leg.firstMove = request.param;
                leg.lastMove = request.time;
            }
        } else if (move) {
            tour.faults.push_back("the head moved between legs" + at);
        }
    }
    return tour;
}

// A move's parameter "pan,tilt" in degrees near the place.
bool NearParam(const std::string& param, double pan, double tilt) {
    const std::size_t comma = param.find(',');
    if (comma == std::string::npos)
        return false;
    outside::HeadPose pose;
    pose.pan = std::atof(param.c_str());
    pose.tilt = std::atof(param.c_str() + comma + 1);
    return Near(pose, pan, tilt);
}

} // namespace

// The tour is judged from the service's log, not from polls of the pose, which a loaded machine
// may take late: each leg's moves, where it left the head, and the time from its last move to the
// next leg's opening, which the dwell's time-out (1 s) holds back.
TEST(GuardTourE2E, TheTourVisitsItsPresetsInOrderAndDwellsBetween) {
    HeadService service({"--heads", "1", "--versions", "1.2", "--speed", "0", "--pan-limits", "-80,80"});
    const std::size_t from = ServiceLog().size(); // an earlier run's lines, when the test is repeated
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    PrepareTour("82:75:89", 10, 1);
    Host host("cam1");
    ASSERT_TRUE(host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));

    // (0, 0) first, where the head is, then (-70, 0), (70, 0), (0, 0), (-70, 0).
    TourLog tour;
    ASSERT_TRUE(WaitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return (tour = ReadTour(from)).legs.size() >= 5;
        },
        120000))
        << tour.legs.size() << " legs";
    for (const std::string& fault : tour.faults)
        ADD_FAILURE() << fault;
    const std::pair<double, double> visits[] = {{0, 0}, {-70, 0}, {70, 0}, {0, 0}, {-70, 0}};
    for (std::size_t i = 0; i < std::size(visits); ++i) {
        const Leg& leg = tour.legs[i];
        outside::HeadPose end;
        end.pan = leg.pan;
        end.tilt = leg.tilt;
        EXPECT_TRUE(Near(end, visits[i].first, visits[i].second))
            << "leg " << i << " ended at " << leg.pan << ", " << leg.tilt;
        // The time-out is armed once the tour finds the preset reached, after the leg's last move;
        // the thread may close the leg later. Nothing moves the head in the dwell (ReadTour).
        if (i > 0) {
            EXPECT_GE(leg.opened - tour.legs[i - 1].lastMove, 0.9) << "no dwell before leg " << i;
        }
    }
    // The leg to (-70, 0) opens with 39 pixels (5.455 degrees).
    EXPECT_NEAR(std::atof(tour.legs[1].firstMove.c_str()), -5.455, 0.4) << tour.legs[1].firstMove;

    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
    // The log tells where the head is: the pose the service shows agrees.
    service.Idle();
    tour = ReadTour(from);
    EXPECT_TRUE(WaitFor([&] { return Near(Pose(), tour.pan, tour.tilt); }))
        << Pose().pan << ", " << Pose().tilt << " against " << tour.pan << ", " << tour.tilt;
}

// Tracking switched on in the middle of a leg pauses the tour there: the tracker takes the head (it
// follows the scene with absolute moves) and polls the scene every tenth of the stillness time-out,
// and only after more than ten still polls in a row does the tour go on, to the preset it was
// heading for and then the next.
TEST(GuardTourE2E, TrackingSwitchedOnMidLegPausesTheTourUntilTheSceneIsStill) {
    HeadService service({"--heads", "1", "--versions", "1.2", "--speed", "0", "--pan-limits", "-80,80"});
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    // Speed "5": steps of about half a degree, so the 70 degree leg takes well over a second.
    PrepareTour("82:75:89", 5, 1);
    StoreDword(CameraKey("cam1") + "\\Tracking", "TrackingMode", 2);
    Host host("cam1");
    ASSERT_TRUE(host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));
    const int csPort = static_cast<int>(ReadDword(CameraKey("cam1") + "\\PHPSocket", "Port"));
    ASSERT_TRUE(WaitFor([&] { return Accepts(csPort); }, 60000));
    const cstest::CCsClient client(csPort);

    // On the way from (0, 0) to (-70, 0).
    ASSERT_TRUE(WaitFor(
        [] {
            const double pan = Pose().pan;
            return pan < -10 && pan > -35;
        },
        60000))
        << Pose().pan;
    // Timed from the request, not the reply: on a loaded machine the reply can come late, while the
    // polls have long started.
    const double switched = SecondsSinceEpoch();
    EXPECT_EQ(client.cs("TR", "console", "127.0.0.1"), "Succ=TRUE\n");
    outside::HeadPose rest;
    ASSERT_TRUE(Settles(rest));
    EXPECT_GT(rest.pan, -65.0) << "the leg was not interrupted";
    // Eleven still polls 100 ms apart at the least before the tour goes on. The head's moves do not
    // tell (the tracker's come whenever it follows the scene): the tour's are the relative ones in
    // the service's log. Its steps before the pause (one may still come just after it) moved the
    // head before it settled.
    const std::size_t settled = ServiceLog().size();
    double resumed = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const LoggedRequest& request : HeadRequestsFrom(settled))
                if (request.command == "move_by") {
                    resumed = request.time;
                    return true;
                }
            return false;
        },
        60000));
    EXPECT_GE(resumed - switched, 1.0);
    EXPECT_TRUE(Reaches(-70, 0)) << Pose().pan;
    EXPECT_TRUE(Reaches(70, 0)) << Pose().pan;

    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
}

// A test run sent over the command socket interrupts the stored tour: the head goes straight to
// each of its presets, a click move meanwhile is refused ("***"), then the run pauses and the
// stored tour comes back after the time-out. The run's moves come one tick (10 ms) apart, so its
// first preset is held only a moment: the service's log shows the visits, not the pose.
TEST(GuardTourE2E, ATestRunInterruptsTheStoredTourWhichThenComesBack) {
    HeadService service({"--heads", "1", "--versions", "1.2", "--speed", "0", "--pan-limits", "-80,80"});
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    PrepareTour("82:75:89", 10, 1);
    // Tilt limits of +-60 degrees in Tiltrax head units.
    StoreDword(CameraKey("cam1") + "\\HD", "RY_MAX", 132);
    StoreDword(CameraKey("cam1") + "\\HD", "RY_MIN", static_cast<DWORD>(-132));
    Host host("cam1");
    ASSERT_TRUE(host.WaitLine([](const std::string& line) { return line.rfind("record code 0 ", 0) == 0; }));
    const int csPort = static_cast<int>(ReadDword(CameraKey("cam1") + "\\PHPSocket", "Port"));
    ASSERT_TRUE(WaitFor([&] { return Accepts(csPort); }, 60000));
    const cstest::CCsClient client(csPort);
    ASSERT_TRUE(Reaches(-70, 0)) << Pose().pan;

    // The run lasts three ticks; a click that arrives after them is no longer refused (it moves the
    // head after the run's pause), so the run is sent again, at most ten times.
    bool refused = false;
    std::size_t from = 0;
    double sentAt = 0;
    std::vector<LoggedRequest> run;
    for (int attempt = 0; attempt < 10 && !refused; ++attempt) {
        from = ServiceLog().size();
        sentAt = SecondsSinceEpoch();
        ASSERT_EQ(client.cs("SP", "console", "127.0.0.1", "7:157", "10", "1", "test", ":"), "Succ=TRUE\n");
        const std::string reply =
            client.cs("MH", "r", "10", "-5", "console", "127.0.0.1", "n1", "n0", "move");
        refused = reply.find("&mvResult=***&") != std::string::npos;
        // Straight to (0, -50), then (0, 50), then the pause; nothing moves the head in between.
        ASSERT_TRUE(WaitFor([&] { return (run = HeadMovesFromFirstMoveTo(from)).size() >= 4; }, 60000));
        EXPECT_EQ(run[0].command, "move_to");
        EXPECT_TRUE(NearParam(run[0].param, 0, -50)) << run[0].param;
        EXPECT_EQ(run[1].command, "move_to");
        EXPECT_TRUE(NearParam(run[1].param, 0, 50)) << run[1].param;
        EXPECT_EQ(run[2].command, "buffering off");
        ASSERT_EQ(run[3].command, "flush buffer") << "a click was taken during the run: " << reply;
    }
    ASSERT_TRUE(refused);

    // The head stays at (0, 50) until the time-out (1 s, armed by the command) continues the stored
    // tour: its leg opens with "buffering on", the first head request after the run's pause.
    ASSERT_TRUE(WaitFor([&] { return (run = HeadMovesFromFirstMoveTo(from)).size() >= 5; }, 60000));
    EXPECT_EQ(run[4].command, "buffering on");
    EXPECT_GE(run[4].time - sentAt, 0.9);
    // The stored tour again, in its order.
    EXPECT_TRUE(Reaches(-70, 0)) << Pose().pan << " " << Pose().tilt;
    EXPECT_TRUE(Reaches(70, 0)) << Pose().pan << " " << Pose().tilt;
    EXPECT_EQ(client.cs("GP", "console", "127.0.0.1", "no").rfind("Succ=TRUE&TTPos=82:75:89&", 0), 0u);

    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0", std::chrono::seconds(30)));
}
