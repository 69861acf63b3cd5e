#include "head/HeadChannel.h"

#include "platform/ServiceTable.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvanta::test;

namespace {

std::string Echo(const std::string&, const std::string& request) {
    return "result=ok&echo=" + request;
}

} // namespace

TEST(HeadChannel, ServiceStateFollowsTheServiceTableAndTheWaitEndsWhenItRuns) {
    EXPECT_EQ(GetHeadServiceState(), HEAD_SERVICE_NOT_INSTALLED);
    EXPECT_FALSE(WaitForHeadService());

    platform::CServiceRegistration service;
    ASSERT_EQ(service.Register(kHeadServiceName, SERVICE_START_PENDING), ERROR_SUCCESS);
    EXPECT_EQ(GetHeadServiceState(), 2);
    std::thread starter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        service.SetState(SERVICE_RUNNING);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitForHeadService());
    EXPECT_GE(Since(start).count(), 500);
    starter.join();

    service.SetState(SERVICE_PAUSED);
    EXPECT_FALSE(WaitForHeadService());
}

TEST(HeadChannel, OpenFailsWithoutTheServiceObjectsAndLeavesTheChannelClosed) {
    HeadChannel channel;
    std::string reply = "stale";
    EXPECT_FALSE(OpenHeadChannel(channel, kHeadMainChannelBase, false));
    EXPECT_FALSE(channel.open);
    EXPECT_FALSE(HeadChannelTransact(channel, "x", reply));
    EXPECT_EQ(reply, "");

    HeadChannel service;
    ASSERT_TRUE(OpenHeadChannel(service, kHeadMainChannelBase, true));
    ASSERT_TRUE(OpenHeadChannel(channel, kHeadMainChannelBase, false));
    EXPECT_TRUE(channel.open);
    EXPECT_NE(channel.block, nullptr);
    CloseHeadChannel(channel);
    EXPECT_FALSE(channel.open);
    EXPECT_EQ(channel.block, nullptr);
    EXPECT_FALSE(HeadChannelTransact(channel, "x", reply));
}

TEST(HeadChannel, ATransactionSendsTheBoundedRequestWithItsLengthAndReturnsTheReply) {
    ScriptedService service(Echo);
    HeadChannel channel;
    ASSERT_TRUE(OpenHeadChannel(channel, kHeadMainChannelBase, false));
    const std::string request = FormatHeadServiceRequest("move_to", "1.000000,2.000000");
    EXPECT_EQ(request,
              "prefix={7D092729-8CA4-44bd-BE27-8CEDF1278522}&command=move_to&param=1.000000,2.000000");

    struct Case {
        std::string request;
        std::string arrives; // what the service finds in the block
    };
    const Case cases[] = {
        {request, request},
        {std::string(4095, 'a'), std::string(4095, 'a')},
        {std::string(4096, 'b'), ""}, // does not fit with its NUL: the block goes out empty
    };
    for (const auto& c : cases) {
        service.ClearRequests();
        std::string reply;
        ASSERT_TRUE(HeadChannelTransact(channel, c.request, reply));
        ASSERT_EQ(service.Requests().size(), 1u);
        EXPECT_EQ(service.Requests()[0].request, c.arrives);
        EXPECT_EQ(service.Requests()[0].length, static_cast<std::int32_t>(c.arrives.size()));
        EXPECT_EQ(reply, ("result=ok&echo=" + c.arrives).substr(0, 4095));
    }
}

TEST(HeadChannel, FreeHeldByALiveProcessTimesOutAndFreeLeftByAKilledOneIsTaken) {
    ScriptedService service(Echo);
    HeadChannel channel;
    ASSERT_TRUE(OpenHeadChannel(channel, kHeadMainChannelBase, false));
    const std::string free = std::string("Global\\Free") + kHeadMainChannelBase;
    Probe holder;
    ASSERT_EQ(holder.Ask("mutex-create 0 " + free), "ok existed=1");
    ASSERT_EQ(holder.Ask("mutex-lock 1000 " + free), "lock 0");

    std::string reply;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HeadChannelTransact(channel, "waits", reply));
    EXPECT_GE(Since(start).count(), 1000 - 20);
    EXPECT_TRUE(service.Requests().empty());

    holder.Kill();
    EXPECT_TRUE(HeadChannelTransact(channel, "after", reply));
    EXPECT_EQ(reply, "result=ok&echo=after");
    EXPECT_TRUE(HeadChannelTransact(channel, "again", reply));
}

// One thread reopens the channel again and again while others transact on it: every transaction
// either fails (channel closed) or gets its own reply, and nothing touches an unmapped block.
TEST(HeadChannel, ReopeningWhileOtherThreadsTransactNeverBreaksATransaction) {
    const std::string base = HeadDeviceChannelBase(3);
    ScriptedService service(Echo);
    service.AddChannel(base);
    HeadChannel channel;
    ASSERT_TRUE(OpenHeadChannel(channel, base, false));
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, wrong{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t)
        users.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                std::string request = std::to_string(t) + ":" + std::to_string(i), reply;
                if (!HeadChannelTransact(channel, request, reply))
                    continue;
                ++answered;
                if (reply != "result=ok&echo=" + request)
                    ++wrong;
            }
        });
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(OpenHeadChannel(channel, base, false));
        std::this_thread::yield();
        if (i % 2)
            CloseHeadChannel(channel);
    }
    ASSERT_TRUE(OpenHeadChannel(channel, base, false));
    while (answered < 20)
        std::this_thread::yield();
    stop = true;
    for (auto& user : users)
        user.join();
    EXPECT_EQ(wrong, 0);
}

TEST(HeadChannel, RepliesAndNumbersAreReadAsTheProtocolWritesThem) {
    std::string value;
    // First occurrence of "name=": a short key matches the end of a longer one that comes first.
    EXPECT_TRUE(GetHeadReplyValue("result=ok&max=5&x=1", "x", value));
    EXPECT_EQ(value, "5");
    EXPECT_FALSE(GetHeadReplyValue("result=ok", "x", value));

    const std::pair<const char*, bool> results[] = {
        {"result=ok", true},
        {"result=ok&x=1", true},
        {"x=1&result=ok", true},
        {"result=okay", false},
        {"result=error", false},
        {"x=1", false},
        {"", false},
    };
    for (const auto& [reply, ok] : results)
        EXPECT_EQ(HeadReplyIsOk(reply), ok) << reply;

    EXPECT_EQ(FormatHeadFloat(1.5f), "1.500000");
    EXPECT_EQ(FormatHeadFloat(-1.923077f), "-1.923077");
    EXPECT_EQ(FormatHeadFloat(-0.0f), "-0.000000");
    const std::pair<const char*, float> numbers[] = {
        {"12.5", 12.5f}, {" -3.25", -3.25f}, {"+2.5abc", 2.5f}, {"abc", 0.0f}, {"", 0.0f}, {"--1", 0.0f},
    };
    for (const auto& [text, number] : numbers)
        EXPECT_FLOAT_EQ(ParseHeadFloat(text), number) << text;

    char block[HeadChannelBlock::kTextBytes] = "abc";
    EXPECT_TRUE(AppendBounded(block, "def"));
    EXPECT_STREQ(block, "abcdef");
    EXPECT_TRUE(AppendBounded(block, std::string(4089, 'x')));
    EXPECT_FALSE(AppendBounded(block, "y"));
    EXPECT_EQ(strnlen(block, sizeof block), 4095u);
}
