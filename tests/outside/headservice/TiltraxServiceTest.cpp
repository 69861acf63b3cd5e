/*
 * Tests a head service started for each test with its own command-line options, reaching it
 * through CTiltraxSvcSvrClient and through raw request and reply channels. Replies are checked as
 * text. Poses are read from a named shared mapping, head announcements arrive over a message pipe,
 * and the service's request log is read back from disk. UsingClient registers a client and waits
 * for the initialized post before the test uses it. WaitForPose polls the mapping, so move results
 * are checked whatever the machine's speed.
 */
#include "head/TiltraxSvcSvrClient.h"
#include "outside/HeadPose.h"
#include "platform/MessagePipe.h"
#include "platform/NamedMapping.h"

#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <thread>

using namespace corvanta::test;

namespace {

// A registered client that uses the head the service gave it.
struct UsingClient {
    // Both registrations come before the wait, because the initialized post goes to window 1 with
    // message 1034 and carries the handle the service chose.
    explicit UsingClient(int handle) {
        EXPECT_TRUE(client.register_client("cam", false));
        EXPECT_TRUE(client.register_window(1, 1034, 0));
        EXPECT_TRUE(posts.WaitFor({1, 1034, HEAD_DEVICE_INITIALIZED, handle}));
        EXPECT_EQ(client.get_device_handle(), handle);
    }
    platform::CMessageRecorder posts;
    CTiltraxSvcSvrClient client;
};

outside::HeadPose Pose(int handle) {
    platform::CNamedMapping map;
    // The mapping is opened at one HeadPoseRecord's size under the name for this handle. If it
    // does not open, the expectation fails and a default pose is returned, which WaitForPose keeps
    // treating as not yet reached.
    EXPECT_EQ(map.Open(outside::HeadPoseMappingName(handle), sizeof(outside::HeadPoseRecord)), ERROR_SUCCESS);
    outside::HeadPose pose;
    if (map.IsOpen()) {
        EXPECT_TRUE(outside::ReadHeadPose(static_cast<outside::HeadPoseRecord*>(map.Data()), pose));
    }
    return pose;
}

// Waits (up to 10 s) until the published pose of the head is that one.
bool WaitForPose(int handle, double pan, double tilt, double zoom = 100.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        auto pose = Pose(handle);
        // The comparison is exact, so callers wait only for values the service lands on exactly,
        // such as a limit or a whole zoom.
        if (pose.pan == pan && pose.tilt == tilt && pose.zoom == zoom)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Transact(HeadChannel& channel, const std::string& command, const std::string& param) {
    std::string reply;
    // If the exchange fails, a failure is recorded and the empty reply is returned, so the
    // caller's comparison fails too.
    EXPECT_TRUE(HeadChannelTransact(channel, FormatHeadServiceRequest(command, param), reply));
    return reply;
}

} // namespace

TEST(TiltraxService, MovesTakeTimeAtTheSlewSpeedAndStopAtTheLimits) {
    // At 40 degrees a second, move_to(30, -30) is clamped to the limits (20, -10). Pan travels 0
    // to 20 in 500 ms, which leaves the 450 ms bounds below a margin.
    HeadService service({"--speed", "40", "--pan-limits", "-20,20", "--tilt-limits", "-10,10"});
    UsingClient user(0);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(user.client.move_to(30.0f, -30.0f));
    float pan = 0, tilt = 0;
    ASSERT_TRUE(user.client.get_position(pan, tilt));
    // Still on its way unless this machine was slower than the move.
    if (Since(start).count() < 450) {
        EXPECT_LT(pan, 20.0f);
    }
    ASSERT_TRUE(WaitForPose(0, 20.0, -10.0));
    EXPECT_GE(Since(start).count(), 450); // 20 degrees at 40 degrees a second
    ASSERT_TRUE(user.client.get_position(pan, tilt));
    EXPECT_EQ(pan, 20.0f);
    EXPECT_EQ(tilt, -10.0f);

    // From (20, -10), a move of (-5, +25) gives (15, 15), and tilt is clamped to 10.
    ASSERT_TRUE(user.client.move_by(-5.0f, 25.0f));
    ASSERT_TRUE(WaitForPose(0, 15.0, 10.0));
}

TEST(TiltraxService, AnswersEveryCommandTheClientSends) {
    // Head 3 announces version 1.a. Zoom steps trace as follows: optical_zoom=250 sets 250, a step
    // size of 20 makes zoom=in 270 and zoom=out 250, stop keeps it, and home returns to 100.
    // Unknown values and commands return 0 and leave zoom unchanged.
    HeadService service({"--handles", "3", "--versions", "1.a"});
    UsingClient user(3);
    struct Case {
        const char* text;
        int result;
        int zoom; // afterwards, -1: unchanged
    };
    const Case cases[] = {
        {"led on", 1, -1},
        {"led off", 1, -1},
        {"buffering on", 1, -1},
        {"buffering off", 1, -1},
        {"flush buffer", 1, -1},
        {"focus=far", 1, -1},
        {"focus=near", 1, -1},
        {"focus=stop", 1, -1},
        {"focus=sideways", 0, -1},
        {"optical_zoom=250", 1, 250},
        {"zoom_step_size=20", 1, -1},
        {"zoom=in", 1, 270},
        {"zoom=out", 1, 250},
        {"zoom=stop", 1, 250},
        {"zoom=stop_after_1_step", 1, 250},
        {"zoom=home", 1, 100},
        {"zoom=closer", 0, 100},
        {"LANC_zoom_speed=3", 1, -1},
        {"optical_zoom=big", 0, -1},
        {"warp=9", 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user.client.send_command(c.text), c.result) << c.text;
        if (c.zoom >= 0) {
            std::string description;
            ASSERT_TRUE(user.client.get_current_description(description));
            EXPECT_NE(description.find("&z=" + std::to_string(c.zoom) + "&"), std::string::npos) << c.text;
        }
    }
    // The zoom also reaches the published pose, so the wait checks zoom 300 with pan and tilt
    // still at 0.
    EXPECT_EQ(user.client.send_command("optical_zoom=300"), 1);
    EXPECT_TRUE(WaitForPose(3, 0.0, 0.0, 300.0));

    // Keys the client reads come before longer keys ending in the same letters.
    std::string description;
    ASSERT_TRUE(user.client.get_description(3, description));
    EXPECT_EQ(description,
              "result=ok&x=0.000000&y=0.000000&z=300&handle=3&version=1.a&extended_name=Tiltrax Velk 3"
              "&zoom_step_size=20&zoom_speed=3");
}

// A head named by --unnamed describes itself without "extended_name"; the others keep theirs.
TEST(TiltraxService, AnUnnamedHeadLeavesItsNameOutOfItsDescription) {
    // Head 3 is unnamed and has no --versions, so its description shows version 1.17 and no name,
    // while head 0 keeps its name.
    HeadService service({"--handles", "0,3", "--unnamed", "3"});
    UsingClient user(0);
    std::string description;
    ASSERT_TRUE(user.client.get_description(3, description));
    EXPECT_EQ(description.find("extended_name"), std::string::npos) << description;
    EXPECT_NE(description.find("&version=1.17"), std::string::npos) << description;
    ASSERT_TRUE(user.client.get_description(0, description));
    EXPECT_NE(description.find("&extended_name=Tiltrax Velk 0"), std::string::npos) << description;
}

TEST(TiltraxService, AnnouncesEveryHeadWithHandleBeforeUseHandle) {
    HeadService service({"--handles", "0,3", "--versions", "1.17,1.a"});
    HeadChannel main;
    ASSERT_TRUE(OpenHeadChannel(main, kHeadMainChannelBase, false));
    const std::string registration = "probe,1,2";
    platform::CMessagePipe pipe;
    // The pipe's name is the base name joined to the registration text. It is created before
    // registering, so the service finds it when it announces.
    ASSERT_EQ(pipe.Create(std::string(kHeadPipeBase) + "_" + registration), ERROR_SUCCESS);
    // Asking for descriptions before registering fails, and registration text without ids is
    // refused. Registering with device_handle=3 is what makes head 3's announcement carry
    // use_handle=1.
    EXPECT_EQ(Transact(main, "register_client_send_device_description", registration),
              "result=error&reason=not_registered");
    EXPECT_EQ(Transact(main, "register_client", "no ids"), "result=error&reason=bad_client");
    EXPECT_EQ(Transact(main, "register_client", registration + "&device_handle=3"), "result=ok");
    EXPECT_EQ(Transact(main, "register_client_send_device_description", registration), "result=ok");

    const std::string tag = kHeadProtocolTag;
    // The heads are announced in handle order, one connection each. Each message is echoed back
    // and the pipe disconnected before the next head connects.
    for (const std::string& expected :
         {"prefix=" + tag + "&handle=0&version=1.17&status=initialized",
          "prefix=" + tag + "&handle=3&use_handle=1&version=1.a&status=initialized"}) {
        ASSERT_EQ(pipe.WaitForClient(10000), ERROR_SUCCESS);
        EXPECT_TRUE(pipe.PeerIsSameUser());
        std::string message;
        ASSERT_EQ(pipe.Read(message, 10000), ERROR_SUCCESS);
        EXPECT_EQ(message, expected);
        ASSERT_EQ(pipe.Write(message), ERROR_SUCCESS);
        pipe.Disconnect();
    }
    service.Idle();
}

TEST(TiltraxService, LogsEveryRequestAndTakesFaultsAtRunTime) {
    HeadService service({"--handles", "0,3", "--speed", "0"});
    UsingClient user(0);
    HeadChannel main;
    ASSERT_TRUE(OpenHeadChannel(main, kHeadMainChannelBase, false));
    // With handles 0 and 3, index 1 names device 3 and index 2 names none. Handle 5 is unknown. A
    // prefix other than the protocol tag, or text that is no request, is refused with its own
    // reason.
    EXPECT_EQ(Transact(main, "get_device_id", "1"), "result=ok&device_id=3");
    EXPECT_EQ(Transact(main, "get_device_id", "2"), "result=error&reason=no_device");
    EXPECT_EQ(Transact(main, "get_device_description", "5"), "result=error&reason=unknown_device");
    std::string reply;
    ASSERT_TRUE(HeadChannelTransact(main, "prefix={0}&command=get_device_count&param=", reply));
    EXPECT_EQ(reply, "result=error&reason=invalid_prefix");
    ASSERT_TRUE(HeadChannelTransact(main, "garbage", reply));
    EXPECT_EQ(reply, "result=error&reason=bad_request");

    // While errors are on, client calls fail: the count comes back as -1 and moves return false.
    // Turning errors off restores the count of 2.
    ASSERT_EQ(service.Ctl("error on"), "ok");
    EXPECT_EQ(user.client.get_device_count(), -1);
    EXPECT_FALSE(user.client.move_to(1.0f, 1.0f));
    ASSERT_EQ(service.Ctl("error off"), "ok");
    EXPECT_EQ(user.client.get_device_count(), 2);
    EXPECT_EQ(service.Ctl("unplug 7"), "error: no plugged head 7");
    EXPECT_EQ(service.Ctl("replug 0"), "error: no unplugged head 0");
    EXPECT_EQ(service.Ctl("warp"), "error: unknown command warp");

    // A client whose channel flag is off glues its device to the parameter on the main channel.
    user.client.set_channel(false);
    ASSERT_TRUE(user.client.move_to(1.0f, 2.0f));
    auto moved = service.Last("move_to");
    EXPECT_EQ(moved.channel, "main");
    // The position parameter and the device clause are joined with no separator.
    EXPECT_EQ(moved.param, "1.000000,2.000000device_handle=0");
    EXPECT_TRUE(WaitForPose(0, 1.0, 2.0));

    service.Idle();
    // Each log line must start with a time in seconds that parses fully up to the first tab, and
    // must hold exactly four tabs. The line count must match the service's in-memory log, whose
    // last entry is the move above.
    std::ifstream log(DataRoot() + "/tiltrax-service.log");
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        double time = 0;
        auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(std::from_chars(line.data(), line.data() + tab, time).ptr, line.data() + tab) << line;
        EXPECT_GT(time, 1.6e9);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;
    }
    EXPECT_EQ(static_cast<std::size_t>(lines), service.Log().size());
    EXPECT_EQ(service.Log().back().request,
              FormatHeadServiceRequest("move_to", "1.000000,2.000000device_handle=0"));
}

TEST(TiltraxService, RefusesBadOptionsASecondInstanceAndControlWithoutService) {
    // Control without a running service, and each bad option set, exits with status 2. The sets
    // are: more handles than --heads, a repeated handle, a negative speed, reversed limits, a
    // version containing '&', a non-numeric --unnamed, an unknown option, and --heads with no
    // value. A second instance exits with 1 while the first runs.
    const std::string program = HelperPath("tiltrax-service");
    EXPECT_EQ(RunProgram({program, "ctl", "idle"}).status, 2);
    for (const auto& args : std::vector<std::vector<std::string>>{{"--heads", "2", "--handles", "0,3,4"},
                                                                  {"--handles", "1,1"},
                                                                  {"--speed", "-1"},
                                                                  {"--pan-limits", "5,1"},
                                                                  {"--versions", "1&2"},
                                                                  {"--unnamed", "x"},
                                                                  {"--bogus", "1"},
                                                                  {"--heads"}}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(RunProgram(argv).status, 2) << args[0];
    }
    HeadService service;
    EXPECT_EQ(RunProgram({program}).status, 1);
    EXPECT_EQ(GetHeadServiceState(), 4);
    service.Stop();
    // Stop takes the state from code 4 back to not installed.
    EXPECT_EQ(GetHeadServiceState(), HEAD_SERVICE_NOT_INSTALLED);
}
