#include "head/TiltraxClientThread.h"
#include "head/TiltraxSvcSvrClient.h"

#include "platform/MessageBox.h"
#include "platform/MessagePipe.h"
#include "platform/Threads.h"
#include "tests/head/HeadTestSupport.h"
#include "tests/support/HeldClock.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace corvanta::test;

namespace {

const std::string kTag = kHeadProtocolTag;

std::string PipeName(const std::string& name) {
    return std::string(kHeadPipeBase) + "_" + name + "," + std::to_string(platform::CurrentProcessId()) +
           "," + std::to_string(platform::CurrentThreadId());
}

std::string Padded(const std::string& text, std::size_t size) {
    return text + std::string(size - text.size(), 'p');
}

std::string AnswerOk(const std::string&, const std::string&) {
    return "result=ok";
}

} // namespace

TEST(HeadNotification, MessagesMoveTheDeviceChannelAndArePostedToEveryRegisteredWindow) {
    ScriptedService service(AnswerOk);
    service.AddChannel(HeadDeviceChannelBase(2));
    service.AddChannel(HeadDeviceChannelBase(4));
    platform::CMessageRecorder posts;
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    ASSERT_TRUE(client.register_window(11, 1034, 0));
    ASSERT_TRUE(client.register_window(12, 1025, 1));
    CTiltraxClientThread thread("unused", &client);

    struct Case {
        std::string message;
        int result;
        int inUse;                               // the client's device afterwards
        std::vector<std::pair<int, int>> posted; // status and handle, to both windows
        std::string reason;                      // appended to the echo when rejected
    };
    const Case cases[] = {
        {"prefix=" + kTag + "&handle=2&status=arrived", 0, -1, {{0, 2}}, ""},
        {"prefix=" + kTag + "&handle=2&use_handle=1&version=1.17&status=initialized", 0, 2, {{2, 2}}, ""},
        {"prefix=" + kTag + "&handle=4&version=1.a&status=initialized", 0, 2, {{2, 4}}, ""},
        {"prefix=" + kTag + "&handle=4&status=removed", 0, 2, {{5, 4}}, ""},
        {"prefix=" + kTag + "&handle=4&use_handle=1&status=initialized", 0, 4, {{2, 4}}, ""},
        {"prefix=" + kTag + "&handle=4&status=resetting", 0, 4, {{4, 4}}, ""},
        {"prefix=" + kTag + "&handle=4&status=sleeping", 0, 4, {}, ""},
        {"handle=2&status=arrived", -1, 4, {}, "result=error&reason=invalid_prefix"},
        {"prefix={00000000-0000-0000-0000-000000000000}&handle=2",
         -1,
         4,
         {},
         "result=error&reason=invalid_prefix"},
        {"prefix=" + kTag + "&status=arrived", -1, 4, {}, "result=error&reason=no_handle"},
        // 4090 characters leave no room for the reason: the message goes back as it came.
        {Padded("prefix=" + kTag + "&status=arrived&pad=", 4090), -1, 4, {}, ""},
    };
    for (const auto& c : cases) {
        posts.Clear();
        char buffer[CPipeCommunicator::kMessageBytes] = {};
        std::memcpy(buffer, c.message.data(), c.message.size());
        EXPECT_EQ(thread.OnMessage(buffer), c.result) << c.message;
        EXPECT_EQ(std::string(buffer), c.message + c.reason);
        EXPECT_EQ(client.get_device_handle(), c.inUse) << c.message;
        std::vector<Posted> expected;
        for (auto [status, handle] : c.posted) {
            expected.push_back({11, 1034, static_cast<std::uintptr_t>(status), handle});
            expected.push_back({12, 1025, static_cast<std::uintptr_t>(status), handle});
        }
        EXPECT_EQ(posts.Posts(), expected) << c.message;
        if (c.message.find("use_handle=1&version=1.17") != std::string::npos) {
            service.ClearRequests();
            EXPECT_TRUE(client.move_to(1.0f, 1.0f));
            EXPECT_EQ(service.Requests().at(0).base, HeadDeviceChannelBase(2));
        }
    }
    // Device 4 is in use: its removal closes its channel.
    EXPECT_TRUE(client.move_to(1.0f, 1.0f));
    char removed[CPipeCommunicator::kMessageBytes] = {};
    std::string text = "prefix=" + kTag + "&handle=4&status=removed";
    std::memcpy(removed, text.data(), text.size());
    EXPECT_EQ(thread.OnMessage(removed), 0);
    EXPECT_EQ(client.get_device_handle(), 4);
    EXPECT_FALSE(client.move_to(1.0f, 1.0f));

    // No window registered: handled, nothing posted.
    ASSERT_TRUE(client.register_window(0, 0, 0));
    ASSERT_TRUE(client.register_window(0, 0, 1));
    posts.Clear();
    std::memcpy(removed, text.data(), text.size());
    EXPECT_EQ(thread.OnMessage(removed), 0);
    EXPECT_TRUE(posts.Posts().empty());
}

TEST(HeadNotification, ThePipeEchoesEachMessageToTheService) {
    ScriptedService service(AnswerOk);
    platform::CMessageRecorder posts;
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("Lumivue: cam1", false));
    ASSERT_TRUE(client.register_window(11, 1034, 0));

    struct Case {
        std::string message, echo;
    };
    const Case cases[] = {
        {"handle=2&status=arrived",
         "handle=2&status=arrived" + std::string("result=error&reason=invalid_prefix")},
        {"prefix=" + kTag + "&handle=2&status=arrived", "prefix=" + kTag + "&handle=2&status=arrived"},
    };
    for (const auto& c : cases) {
        platform::CMessagePipe pipe;
        ASSERT_EQ(pipe.Connect(PipeName("Lumivue: cam1"), 5000), ERROR_SUCCESS);
        ASSERT_EQ(pipe.Write(c.message), ERROR_SUCCESS);
        std::string echo;
        ASSERT_EQ(pipe.Read(echo, 5000), ERROR_SUCCESS);
        EXPECT_EQ(echo.size(), CPipeCommunicator::kMessageBytes);
        EXPECT_EQ(std::string(echo.c_str()), c.echo);
    }
    // Only the second message was posted; the first was rejected before it.
    ASSERT_TRUE(posts.WaitFor({11, 1034, HEAD_DEVICE_ARRIVED, 2}));
    EXPECT_EQ(posts.Posts().size(), 1u);
}

// The client goes while a peer that says nothing holds its pipe: the stop ends the read (how soon
// is measured in bench_head), the thread is gone before the client, and the peer sees the end.
TEST(HeadNotification, APeerThatSaysNothingDoesNotHoldUpTheClientsEnd) {
    ScriptedService service(AnswerOk);
    auto client = std::make_unique<CTiltraxSvcSvrClient>();
    ASSERT_TRUE(client->register_client("cam", false));
    platform::CMessagePipe silent;
    ASSERT_EQ(silent.Connect(PipeName("cam"), 5000), ERROR_SUCCESS);
    client.reset();
    std::string nothing;
    EXPECT_NE(silent.Read(nothing, 20000), ERROR_SUCCESS);
    EXPECT_EQ(nothing, "");
}

// The client goes while its notification thread is busy: here the thread waits for the GUI thread
// to take up the box of a pipe that could not be made, far beyond the bound of the thread's stop.
// The end waits for the thread, which reads its own members until it is done; the box still comes.
TEST(HeadNotification, TheClientsEndWaitsForItsBusyNotificationThread) {
    ScriptedService service(AnswerOk);
    platform::CMessageBoxRecorder boxes;
    CHeldClock clock;
    InstallClock(&clock);
    std::atomic<bool> ended{false};
    std::thread end([&] {
        // The pipe is named after the registering thread.
        platform::CMessagePipe taken;
        EXPECT_EQ(taken.Create(PipeName("cam")), ERROR_SUCCESS);
        auto client = std::make_unique<CTiltraxSvcSvrClient>();
        EXPECT_FALSE(client->register_client("cam", false));
        client.reset();
        ended = true;
    });
    // The GUI thread takes up no box meanwhile; the clock moves on far beyond every bound of the
    // registration (its 50 looks at the thread) and of a stop.
    clock.MoveOnWhileWaited(ended, 80);
    EXPECT_FALSE(ended) << "the client went while its thread was still at work";
    EXPECT_TRUE(boxes.WaitForCount(1));
    end.join();
    InstallClock(nullptr);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].caption, "Error");
}

// The box carries the errno of the failing call and that errno's text.
TEST(HeadNotification, APipeThatCannotBeMadeIsReportedAndRegistrationFails) {
    ScriptedService service(AnswerOk);
    platform::CMessageBoxRecorder boxes;
    platform::CMessagePipe taken;
    ASSERT_EQ(taken.Create(PipeName("cam")), ERROR_SUCCESS);
    CTiltraxSvcSvrClient client;
    EXPECT_FALSE(client.register_client("cam", false));
    ASSERT_TRUE(boxes.WaitForCount(1));
    auto records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].caption, "Error");
    EXPECT_EQ(records[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(records[0].text, "CreateNamedPipe failed with error " + std::to_string(EADDRINUSE) +
                                   ": Address already in use. Please report this to support at " +
                                   kHeadSupportAddress);
}

// The service announces the head in use again whenever a window registers: the channel is reopened
// under one lock, so requests of other threads meanwhile still go through.
TEST(HeadNotification, AnnouncingTheHeadInUseAgainNeverFailsARequest) {
    ScriptedService service(AnswerOk);
    service.AddChannel(HeadDeviceChannelBase(2));
    CTiltraxSvcSvrClient client;
    ASSERT_TRUE(client.register_client("cam", false));
    ASSERT_TRUE(client.use_device(2, false));
    CTiltraxClientThread thread("unused", &client);
    const std::string text = "prefix=" + kTag + "&handle=2&use_handle=1&status=initialized";
    std::atomic<bool> stop{false};
    std::thread announcer([&] {
        while (!stop) {
            char buffer[CPipeCommunicator::kMessageBytes] = {};
            std::memcpy(buffer, text.data(), text.size());
            thread.OnMessage(buffer);
        }
    });
    int failed = 0;
    for (int i = 0; i < 200; ++i)
        failed += client.move_to(1.0f, 1.0f) ? 0 : 1;
    stop = true;
    announcer.join();
    EXPECT_EQ(failed, 0);
}
