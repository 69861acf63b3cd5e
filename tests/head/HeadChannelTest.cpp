#include "head/HeadChannel.h"

#include "common/Clock.h"
#include "platform/ServiceTable.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>

using namespace corvanta::test;

namespace {

std::string Echo(const std::string&, const std::string& request) {
    return "result=ok&echo=" + request;
}

} // namespace

// The wait for the service runs on the installed clock: a simulated clock shows that it gives up
// only when its time is up, and never early.
TEST(HeadChannel, ServiceStateFollowsTheServiceTableAndTheWaitEndsWhenItRunsOrItsTimeIsUp) {
    CSimulatedClock clock;
    InstallClock(&clock);
    // Nothing installed, or a service in a state that will not change by itself: no wait at all.
    EXPECT_EQ(GetHeadServiceState(), HEAD_SERVICE_NOT_INSTALLED);
    EXPECT_FALSE(WaitForHeadService(5000));
    platform::CServiceRegistration service;
    ASSERT_EQ(service.Register(kHeadServiceName, SERVICE_PAUSED), ERROR_SUCCESS);
    EXPECT_FALSE(WaitForHeadService(5000));

    ASSERT_EQ(service.SetState(SERVICE_START_PENDING), ERROR_SUCCESS);
    EXPECT_EQ(GetHeadServiceState(), 2);
    struct Case {
        std::int64_t before; // simulated time that passes while the service is starting
        bool starts;         // then it runs, or it stays starting until the wait's time is up
    };
    for (const Case c : {Case{700, true}, Case{4900, false}}) {
        SCOPED_TRACE(c.starts ? "starts" : "stays starting");
        auto waiter = std::async(std::launch::async, [] { return WaitForHeadService(5000); });
        ASSERT_TRUE(clock.WaitForWaiters(1, 20000));
        clock.Advance(c.before);
        EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        if (c.starts) {
            ASSERT_EQ(service.SetState(SERVICE_RUNNING), ERROR_SUCCESS);
        }
        ASSERT_TRUE(AdvanceUntilReady(clock, waiter));
        EXPECT_EQ(waiter.get(), c.starts);
        ASSERT_EQ(service.SetState(SERVICE_START_PENDING), ERROR_SUCCESS);
    }
    InstallClock(nullptr);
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

    for (const std::string& sent : {request, std::string(4095, 'a')}) {
        service.ClearRequests();
        std::string reply;
        int error = -1;
        ASSERT_TRUE(HeadChannelTransact(channel, sent, reply, &error));
        EXPECT_EQ(error, 0);
        ASSERT_EQ(service.Requests().size(), 1u);
        EXPECT_EQ(service.Requests()[0].request, sent);
        EXPECT_EQ(service.Requests()[0].length, static_cast<std::int32_t>(sent.size()));
        EXPECT_EQ(reply, ("result=ok&echo=" + sent).substr(0, 4095));
    }
}

// Each failure says what failed; a request that cannot fit is refused before anything is sent.
TEST(HeadChannel, FailuresAreReportedWithTheirCauseAndALongRequestIsNeverSent) {
    HeadChannel service, channel;
    ASSERT_TRUE(OpenHeadChannel(service, kHeadMainChannelBase, true));
    ASSERT_TRUE(OpenHeadChannel(channel, kHeadMainChannelBase, false));
    std::string reply = "stale";
    int error = 0;
    EXPECT_FALSE(HeadChannelTransact(channel, std::string(4096, 'b'), reply, &error));
    EXPECT_EQ(error, EMSGSIZE);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(service.exec.Wait(0), WAIT_TIMEOUT);  // nothing was asked of the service
    EXPECT_EQ(service.free.Lock(0), WAIT_OBJECT_0); // and Free was never taken
    service.free.Unlock();

    // Nobody answers: the wait for Done runs out (at least its time, measured in the bench).
    EXPECT_FALSE(HeadChannelTransact(channel, "unanswered", reply, &error, 50));
    EXPECT_EQ(error, ETIMEDOUT);
    EXPECT_EQ(service.exec.Wait(0), WAIT_OBJECT_0);

    CloseHeadChannel(channel);
    EXPECT_FALSE(HeadChannelTransact(channel, "closed", reply, &error));
    EXPECT_EQ(error, ENOTCONN);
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
