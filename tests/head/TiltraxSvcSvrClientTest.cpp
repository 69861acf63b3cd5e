/*
 * Tests the head-service client in two layers. The first layer is a scripted service whose reply
 * function sees each request's channel base and text. The second is a running HeadService that
 * logs what it receives and takes control commands through Ctl. The scripted tests check
 * registration, enumeration, description reads, moves, commands and which channel each request
 * goes to. The service tests follow the same paths end to end, plus window notifications, silence,
 * late replies and unplugging. The one test that bounds a wait installs a simulated clock and
 * removes it with InstallClock(nullptr) before it ends.
 */
#include "head/TiltraxSvcSvrClient.h"

#include "common/Clock.h"
#include "head/HeadWindowLink.h"
#include "platform/MessageWindow.h"
#include "platform/Threads.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <future>

using namespace corvanta::test;

namespace {

// Builds the parameter the client is expected to send: the cleaned name, the process id and the
// thread id, joined by commas. It therefore matches only requests sent from the calling thread;
// for example, "cam" in process 10, thread 20 gives "cam,10,20".
std::string Registration(const std::string& name) {
    return name + "," + std::to_string(platform::CurrentProcessId()) + "," +
           std::to_string(platform::CurrentThreadId());
}

// Main-channel answers of a service with heads 0 and 3 (and odd descriptions for ids 7 to 9).
std::string TwoHeads(const std::string& base, const std::string& request) {
    // Any base other than the main channel is a device channel, where every description reports
    // x=12.5 and y=-3.25; get_position reads these back in the move test.
    std::string command = CommandOf(request), param = ParamOf(request);
    if (base != kHeadMainChannelBase)
        return command == "get_device_description" ? "result=ok&x=12.5&y=-3.25" : "result=ok";
    // A count of 2 matches the ids at indexes 0 and 1; index 2 or above gets an error reply, which
    // next_device turns into -1.
    if (command == "get_device_count")
        return "result=ok&device_count=2";
    if (command == "get_device_id")
        return param == "0"   ? "result=ok&device_id=0"
               : param == "1" ? "result=ok&device_id=3"
                              : "result=error";
    // The version keys 1.17 and 1.a are what next_device hands back through its out-parameter.
    if (command == "get_device_description") {
        if (param == "0" || param == "3")
            return "result=ok&x=1&y=2&handle=" + param + "&version=" + (param == "0" ? "1.17" : "1.a") +
                   "&extended_name=Velk " + param;
        // A reply of 2009 characters, against which the client is expected to cut the description
        // to 1023.
        if (param == "7")
            return "result=ok&" + std::string(2000, 'd');
        // This reply has no result key, so get_description must fail.
        if (param == "8")
            return "x=1&handle=8";
        return "result=ok&version=1&handle=" + param; // no extended_name
    }
    // A register_client that carries device_handle=5 gets a reply with no result key, so
    // use_device(5) is refused.
    if (command == "register_client" && param.find("&device_handle=5") != std::string::npos)
        return "registered"; // no result
    return "result=ok";
}

} // namespace

// Registration runs on the GUI thread at start-up: it waits for a stopped or starting service only
// within its bound, and not at all for one that is not installed (the simulated clock never moves
// there, so any wait on it would never end).
TEST(HeadClient, RegistrationWaitsForTheServiceOnlyWithinItsBound) {
    CSimulatedClock clock;
    InstallClock(&clock);
    EXPECT_EQ(GetHeadServiceState(), HEAD_SERVICE_NOT_INSTALLED);
    {
        CTiltraxSvcSvrClient client;
        // The call runs on another thread so that a wait on the frozen clock shows up as a timeout
        // of the 20-second real wait instead of hanging the test.
        auto call =
            std::async(std::launch::async, [&] { return client.register_client("Lumivue: cam1", false); });
        ASSERT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_FALSE(call.get());
    }

    // A registered but stopped service makes the client wait for it, unlike the not-installed case
    // above.
    platform::CServiceRegistration service;
    ASSERT_EQ(service.Register(kHeadServiceName, SERVICE_STOPPED), ERROR_SUCCESS);
    CTiltraxSvcSvrClient client;
    const std::int64_t begin = clock.MonotonicMs();
    auto call =
        std::async(std::launch::async, [&] { return client.register_client("Lumivue: cam1", false); });
    // The clock is advanced only once the client is waiting on it, so that every advance counts
    // against that wait.
    ASSERT_TRUE(clock.WaitForWaiters(1, 20000));
    // Advancing 100 ms short of the bound must leave the call still pending.
    clock.Advance(kHeadRegistrationBoundMs - 100);
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    ASSERT_TRUE(AdvanceUntilReady(clock, call));
    EXPECT_FALSE(call.get());
    // AdvanceUntilReady moved the clock until the call ended, so at least the whole bound passed
    // in simulated time.
    EXPECT_GE(clock.MonotonicMs() - begin, kHeadRegistrationBoundMs);
    InstallClock(nullptr);
}

TEST(HeadClient, RegistrationCleansTheNameAndNeedsAnOkResult) {
    struct Case {
        std::string name, cleaned, reply;
        bool registered;
    };
    // An empty name is replaced by a fixed default, and "&" and "," are dropped: they separate the
    // request's keys and the registration's fields. A reply without a result key, or with an
    // error, means nothing was registered.
    const Case cases[] = {
        {"", "Corvanta Inc.", "result=ok", true},
        {"A&B, C", "AB C", "result=ok", true},
        {"Lumivue: cam1", "Lumivue: cam1", "registered", false}, // no "result": nothing was taken
        {"Lumivue: cam1", "Lumivue: cam1", "result=error&reason=busy", false},
    };
    for (const auto& c : cases) {
        // A fresh service for each case, so Requests holds only this case's traffic.
        ScriptedService service([&](const std::string&, const std::string& request) {
            return CommandOf(request) == "register_client" ? c.reply : "result=ok";
        });
        CTiltraxSvcSvrClient client;
        EXPECT_EQ(client.register_client(c.name, false), c.registered) << c.name << " " << c.reply;
        auto requests = service.Requests();
        // A failed register_client stops before the second request; a successful one is followed
        // by register_client_send_device_description.
        ASSERT_EQ(requests.size(), c.registered ? 2u : 1u);
        EXPECT_EQ(requests[0].request, FormatHeadServiceRequest("register_client", Registration(c.cleaned)));
        if (c.registered) {
            EXPECT_EQ(requests[1].request, FormatHeadServiceRequest("register_client_send_device_description",
                                                                    Registration(c.cleaned)));
        }
    }
}

TEST(HeadClient, EnumerationAndDescriptionsReadTheRepliesKeys) {
    ScriptedService service(TwoHeads);
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    EXPECT_EQ(client.get_device_count(), 2);
    ASSERT_TRUE(client.start_enumeration());
    // The stale value shows that next_device overwrites the string, clearing it to empty once the
    // end is reached.
    std::string version = "stale";
    EXPECT_EQ(client.next_device(&version), 0);
    EXPECT_EQ(version, "1.17");
    EXPECT_EQ(client.next_device(nullptr), 3);
    EXPECT_EQ(client.next_device(&version), -1);
    EXPECT_EQ(version, "");
    service.ClearRequests();
    // Past the end, the index is not advanced, so each further call asks for index 2 again.
    EXPECT_EQ(client.next_device(nullptr), -1); // the index stayed at 2
    EXPECT_EQ(ParamOf(service.Requests().at(0).request), "2");
    EXPECT_TRUE(client.reset_enumeration());
    EXPECT_EQ(client.next_device(nullptr), 0);

    std::string description;
    EXPECT_TRUE(client.get_description(3, description));
    EXPECT_EQ(description, "result=ok&x=1&y=2&handle=3&version=1.a&extended_name=Velk 3");
    EXPECT_TRUE(client.get_description(7, description));
    EXPECT_EQ(description.size(), 1023u);
    EXPECT_FALSE(client.get_description(8, description)); // no "result"
    // A reply with result=ok but no extended_name still counts as a description.
    EXPECT_TRUE(client.get_description(9, description));  // the caller reads the keys it needs
}

TEST(HeadClient, MovesAndCommandsGoToTheirChannelAndRefusalsAreReported) {
    const std::string device = HeadDeviceChannelBase(2);
    ScriptedService service([](const std::string& base, const std::string& request) {
        std::string command = CommandOf(request), param = ParamOf(request);
        // Any parameter that begins with "9." is refused, which catches move_to(9.0, 0.0), since
        // it is formatted as "9.000000,0.000000".
        if (command == "refuse" || param.rfind("9.", 0) == 0)
            return std::string("result=error&reason=busy");
        return TwoHeads(base, request);
    });
    service.AddChannel(device);
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    ASSERT_TRUE(client.use_device(2, false));
    EXPECT_EQ(client.get_device_handle(), 2);
    service.ClearRequests();

    EXPECT_TRUE(client.move_to(1.5f, -2.25f));
    EXPECT_TRUE(client.move_by(0.3f, 0.1f));
    // The refused move is still sent, so it counts among the requests checked below.
    EXPECT_FALSE(client.move_to(9.0f, 0.0f));
    struct Sent {
        const char* text;
        const char* command;
        const char* param;
        int result;
    };
    // send_command splits at the first '=': "a=b=c" gives the command a and the parameter "b=c",
    // and text without '=' is all command. It returns 1 for an ok reply and 0 for a refusal.
    const Sent commands[] = {
        {"led on", "led on", "", 1},
        {"optical_zoom=250", "optical_zoom", "250", 1},
        {"a=b=c", "a", "b=c", 1},
        {"refuse", "refuse", "", 0},
    };
    for (const auto& c : commands)
        EXPECT_EQ(client.send_command(c.text), c.result) << c.text;
    float pan = 0, tilt = 0;
    EXPECT_TRUE(client.get_position(pan, tilt));
    EXPECT_FLOAT_EQ(pan, 12.5f);
    EXPECT_FLOAT_EQ(tilt, -3.25f);

    auto requests = service.Requests();
    // Three moves, four commands and the one description request that get_position makes.
    ASSERT_EQ(requests.size(), 3u + std::size(commands) + 1u);
    for (const auto& seen : requests)
        EXPECT_EQ(seen.base, device);
    // Coordinates are formatted with six decimals, separated by a comma.
    EXPECT_EQ(ParamOf(requests[0].request), "1.500000,-2.250000");
    EXPECT_EQ(ParamOf(requests[1].request), "0.300000,0.100000");
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        EXPECT_EQ(CommandOf(requests[3 + i].request), commands[i].command);
        EXPECT_EQ(ParamOf(requests[3 + i].request), commands[i].param);
    }
    EXPECT_EQ(requests.back().request, FormatHeadServiceRequest("get_device_description", ""));

    // Channel flag off: the main channel, with the device glued to every parameter.
    client.set_channel(false);
    service.ClearRequests();
    EXPECT_TRUE(client.move_to(1.0f, 2.0f));
    EXPECT_EQ(client.send_command("led off"), 1);
    requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].base, kHeadMainChannelBase);
    // With the channel flag off, "device_handle=2" is glued straight onto the parameter with no
    // separator, and an empty parameter becomes just that key.
    EXPECT_EQ(ParamOf(requests[0].request), "1.000000,2.000000device_handle=2");
    EXPECT_EQ(ParamOf(requests[1].request), "device_handle=2");
}

TEST(HeadClient, SpecialHandlesWindowSlotsAndReRegistration) {
    ScriptedService service(TwoHeads);
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    service.ClearRequests();

    // kHeadKeepDevice sends nothing and leaves the handle at -1; slot indexes 16 and -1 are
    // refused without contacting the service.
    EXPECT_TRUE(client.use_device(kHeadKeepDevice, true));
    EXPECT_FALSE(client.register_window(5, 1034, 16));
    EXPECT_FALSE(client.register_window(5, 1034, -1));
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_EQ(client.get_device_handle(), -1);

    CTiltrax* chosenFor = nullptr;
    // kHeadChooseDevice hands the client to the installed chooser instead of asking the service.
    SetHeadChooser([&](CTiltrax* c) { chosenFor = c; });
    EXPECT_TRUE(client.use_device(kHeadChooseDevice, true));
    SetHeadChooser(nullptr);
    EXPECT_EQ(chosenFor, &client);
    EXPECT_TRUE(service.Requests().empty());

    // Every register_window, including one with window 0 that clears a slot, asks the service to
    // send the device descriptions again.
    EXPECT_TRUE(client.register_window(5, 1034, 0));
    EXPECT_EQ(client.NotificationSlots()[0].window, 5);
    EXPECT_EQ(client.NotificationSlots()[0].message, 1034u);
    EXPECT_TRUE(client.register_window(0, 1034, 0));
    EXPECT_EQ(client.NotificationSlots()[0].window, 0);
    auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& seen : requests)
        EXPECT_EQ(seen.request,
                  FormatHeadServiceRequest("register_client_send_device_description", Registration("cam")));

    service.ClearRequests();
    // Choosing a device registers again with device_handle appended, then asks for the
    // descriptions.
    EXPECT_TRUE(client.use_device(4, true));
    EXPECT_EQ(client.get_device_handle(), 4);
    requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].request,
              FormatHeadServiceRequest("register_client", Registration("cam") + "&device_handle=4"));
    EXPECT_EQ(CommandOf(requests[1].request), "register_client_send_device_description");
    EXPECT_FALSE(client.use_device(5, true)); // a reply without "result" took nothing
}

TEST(HeadClientWithService, RegistrationIsLoggedExactlyAsSent) {
    HeadService service;
    EXPECT_EQ(GetHeadServiceState(), 4);
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("Lumivue: cam1", false));
    service.Idle();
    // The request is compared with the exact text the service logged on its main channel.
    auto registered = service.Last("register_client");
    EXPECT_EQ(registered.channel, "main");
    EXPECT_EQ(registered.request,
              "prefix={7D092729-8CA4-44bd-BE27-8CEDF1278522}&command=register_client&param=" +
                  Registration("Lumivue: cam1"));
    EXPECT_EQ(service.Last("register_client_send_device_description").param, Registration("Lumivue: cam1"));
}

TEST(HeadClientWithService, TwoHeadsAreCountedEnumeratedAndTheAnnouncedOneIsUsed) {
    HeadService service({"--handles", "0,3", "--versions", "1.17,1.a", "--speed", "0"});
    platform::CMessageRecorder posts;
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("Lumivue: cam1", false));
    EXPECT_EQ(client.get_device_count(), 2);
    ASSERT_TRUE(client.start_enumeration());
    std::string version;
    EXPECT_EQ(client.next_device(&version), 0);
    EXPECT_EQ(version, "1.17");
    EXPECT_EQ(client.next_device(&version), 3);
    EXPECT_EQ(version, "1.a");
    EXPECT_EQ(client.next_device(&version), -1);

    // The service gave this client head 0; it announces both heads, with use_handle for 0.
    ASSERT_TRUE(client.register_window(77, 1034, 0));
    ASSERT_TRUE(posts.WaitFor({77, 1034, HEAD_DEVICE_INITIALIZED, 0}));
    ASSERT_TRUE(posts.WaitFor({77, 1034, HEAD_DEVICE_INITIALIZED, 3}));
    // The use_handle flag in the announcement of head 0 made it the client's device without any
    // use_device call.
    EXPECT_EQ(client.get_device_handle(), 0);

    posts.Clear();
    ASSERT_TRUE(client.use_device(3, true));
    ASSERT_TRUE(posts.WaitFor({77, 1034, HEAD_DEVICE_INITIALIZED, 3}));
    service.Idle();
    EXPECT_EQ(client.get_device_handle(), 3);
    ASSERT_TRUE(client.move_to(10.0f, -5.5f));
    auto moved = service.Last("move_to");
    // Requests for head 3 go to its own channel, which the service logs as "_3".
    EXPECT_EQ(moved.channel, "_3");
    EXPECT_EQ(moved.param, "10.000000,-5.500000");
    float pan = 0, tilt = 0;
    ASSERT_TRUE(client.get_position(pan, tilt));
    EXPECT_FLOAT_EQ(pan, 10.0f);
    EXPECT_FLOAT_EQ(tilt, -5.5f);
}

TEST(HeadClientWithService, ASilentServiceFailsAfterOneSecondAndALateReplyIsNotTakenForTheNext) {
    HeadService service({"--handles", "0,3"});
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    HeadChannel main;
    // A separate handle on the main channel lets execute be called directly with a chosen command.
    ASSERT_TRUE(OpenHeadChannel(main, kHeadMainChannelBase, false));

    ASSERT_EQ(service.Ctl("silence on"), "ok");
    std::string reply;
    auto start = std::chrono::steady_clock::now();
    // With the service silent, execute gives up after about one second and fills in the
    // no_communication reason; the check allows 100 ms of slack.
    EXPECT_FALSE(client.execute(main, "get_device_count", "", reply));
    auto took = Since(start).count();
    EXPECT_EQ(reply, "result=error&reason=no_communication");
    EXPECT_GE(took, 1000 - 100);

    ASSERT_EQ(service.Ctl("silence off"), "ok");
    // A delay of 1500 ms outlasts the one-second wait, so the description fails while its reply is
    // still to come.
    ASSERT_EQ(service.Ctl("delay 1500"), "ok");
    EXPECT_FALSE(client.execute(main, "get_device_description", "3", reply));
    ASSERT_EQ(service.Ctl("delay 0"), "ok");
    service.Idle(); // the late reply to the description is in the block now, and Done is set
    // The next request must read its own reply, not the late description reply left over from
    // before.
    EXPECT_TRUE(client.execute(main, "get_device_count", "", reply));
    EXPECT_EQ(reply, "result=ok&device_count=2");
}

TEST(HeadClientWithService, ARemovedHeadClosesItsChannelAndAReturningOneIsUsedAgain) {
    HeadService service({"--heads", "1", "--speed", "0"});
    platform::CMessageRecorder posts;
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    ASSERT_TRUE(client.register_window(9, 1034, 0));
    ASSERT_TRUE(client.register_window(10, 1025, 1));
    ASSERT_TRUE(posts.WaitFor({10, 1025, HEAD_DEVICE_INITIALIZED, 0}));
    ASSERT_TRUE(client.move_to(1.0f, 1.0f));

    ASSERT_EQ(service.Ctl("unplug 0"), "ok");
    ASSERT_TRUE(posts.WaitFor({9, 1034, HEAD_DEVICE_REMOVED, 0}));
    ASSERT_TRUE(posts.WaitFor({10, 1025, HEAD_DEVICE_REMOVED, 0}));
    // Once the head is removed, its channel is closed: the move fails, the command returns 0 and
    // nothing reaches the service, yet the handle stays 0.
    EXPECT_FALSE(client.move_to(2.0f, 2.0f));
    EXPECT_EQ(client.send_command("led on"), 0);
    service.Idle();
    EXPECT_EQ(service.Last("move_to").param, "1.000000,1.000000"); // the channel is closed: nothing went out
    EXPECT_EQ(client.get_device_handle(), 0);

    posts.Clear();
    ASSERT_EQ(service.Ctl("replug 0"), "ok");
    // On its return, the head is announced as arrived, then initializing, then initialized, and
    // the client can move it again.
    ASSERT_TRUE(posts.WaitFor({9, 1034, HEAD_DEVICE_INITIALIZED, 0}));
    EXPECT_EQ(posts.Posts().at(0), (Posted{9, 1034, HEAD_DEVICE_ARRIVED, 0}));
    EXPECT_TRUE(posts.WaitFor({9, 1034, HEAD_DEVICE_INITIALIZING, 0}));
    EXPECT_TRUE(client.move_to(3.0f, 3.0f));
    EXPECT_EQ(service.Last("move_to").param, "3.000000,3.000000");
}

TEST(HeadClientWithService, WithoutRecorderTheStatusIsPostedToARealWindow) {
    HeadService service({"--handles", "3"});
    std::vector<std::pair<WPARAM, LPARAM>> received;
    platform::CMessageWindow window;
    ASSERT_TRUE(window.Attach(nullptr, [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == 1034)
            received.emplace_back(wParam, lParam);
        return 0;
    }));
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    ASSERT_TRUE(client.register_window(window.Id(), 1034, 0));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With no recorder installed, the status is posted to a real window, so the Qt event loop is
    // pumped for up to 20 seconds until the message arrives.
    while (received.empty() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0], (std::pair<WPARAM, LPARAM>{HEAD_DEVICE_INITIALIZED, 3}));
}
