// Voice calls over the command socket against the voice-call service stand-in, each case on a
// session bus of its own: what the service is asked (its log), the ports answered, the groups
// refused, and a service that is absent or slow.

#include "tests/fixtures/cs/CommandClient.h"
#include "tests/remote/FakeCommandWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"

#include "webserver/PHPSocketDoc.h"

#include <QElapsedTimer>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace webtest;
using corvanta::test::HelperPath;

class VoiceCall : public ::testing::Test {
protected:
    void SetUp() override {
        m_log = corvanta::test::DataRoot() + "/vocalix.log";
        ASSERT_TRUE(m_service.Start({HelperPath("vocalix-service"), "--port", "40000", "--log", m_log}));
        ASSERT_EQ(m_service.ReadLine(std::chrono::seconds(30)), std::optional<std::string>("ready"));
        m_window = std::make_unique<CFakeCommandWindow>();
        m_commands = std::make_unique<CRemoteCommands>(*m_window);
        m_socket =
            std::make_unique<CPHPSocketDoc>(0, std::make_shared<CFakeRemoteHandlers>(*m_window, *m_commands));
        ASSERT_TRUE(m_socket->StartListening());
        const char* users[][2] = {{"tune1", "admin"},
                                  {"track1", "track"},
                                  {"move1", "remotecontrol"},
                                  {"see1", "video"},
                                  {"guest00", "guest"}};
        for (const auto& user : users)
            ASSERT_GE(m_window->m_users.Add(user[0], "127.0.0.1", FALSE, user[1]), 0);
    }
    void TearDown() override {
        m_socket.reset();
        EXPECT_TRUE(SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }, 60s));
        m_commands.reset();
        m_window.reset();
        m_service.Kill(15);
        m_service.Wait();
    }
    template <typename... Fields> std::string cs(const std::string& code, const Fields&... fields) {
        return cstest::CCsClient(m_socket->GetPort()).cs(code, fields...);
    }
    std::string Ctl(const std::vector<std::string>& words) {
        std::vector<std::string> argv{HelperPath("vocalix-service"), "ctl"};
        argv.insert(argv.end(), words.begin(), words.end());
        return corvanta::test::RunProgram(argv).out;
    }
    // The service's log: each call as "method\targuments...", without time and pid (the pid is
    // checked to be ours).
    std::vector<std::string> Calls() const {
        std::ifstream in(m_log);
        std::vector<std::string> calls;
        for (std::string line; std::getline(in, line);) {
            const std::size_t time = line.find('\t');
            const std::size_t pid = line.find('\t', time + 1);
            if (time == std::string::npos || pid == std::string::npos)
                continue;
            EXPECT_EQ(line.substr(time + 1, pid - time - 1), std::to_string(getpid())) << line;
            calls.push_back(line.substr(pid + 1));
        }
        return calls;
    }
    bool WaitForCalls(std::size_t count) const {
        return SpinUntil([&] { return Calls().size() >= count; }, 60s);
    }
    std::vector<std::string> Range(std::size_t from, std::size_t to) const {
        const std::vector<std::string> calls = Calls();
        return to <= calls.size()
                   ? std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(from),
                                              calls.begin() + static_cast<std::ptrdiff_t>(to))
                   : calls;
    }
    static std::string Pid() { return std::to_string(getpid()); }

    std::string m_log;
    corvanta::test::ChildProcess m_service;
    std::unique_ptr<CFakeCommandWindow> m_window;
    std::unique_ptr<CRemoteCommands> m_commands;
    std::unique_ptr<CPHPSocketDoc> m_socket;
};

TEST_F(VoiceCall, ACallAnswersItsPortAndTheNextHangsUpFirst) {
    EXPECT_EQ(cs("CS", "tune1", "127.0.0.1", "5004"), "Succ=TRUE&port=40000\n");
    ASSERT_TRUE(WaitForCalls(4));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeginSession", "HangUp",
                                                 "PlaceCall\t127.0.0.1\t5004\t" + Pid(), "GetCallInfo"}));
    // The state of the call as the status reply asks for it.
    CVocalixThread& thread = m_window->m_voice;
    EXPECT_EQ(thread.GetState(), 1);
    thread.PostCommand(CVocalixThread::CMD_QUERY);
    EXPECT_TRUE(SpinUntil([&] { return thread.GetState() == 0; }, 60s));

    ASSERT_TRUE(WaitForCalls(5));
    EXPECT_EQ(Calls()[4], "QueryCallState\t" + Pid());

    // A second call from a "track" session ends the first; its reply carries a call's port.
    const std::string second = cs("CS", "track1", "127.0.0.1", "6000");
    EXPECT_TRUE(second == "Succ=TRUE&port=40000\n" || second == "Succ=TRUE&port=40002\n") << second;
    ASSERT_TRUE(WaitForCalls(8));
    EXPECT_EQ(Range(5, 8),
              (std::vector<std::string>{"HangUp", "PlaceCall\t127.0.0.1\t6000\t" + Pid(), "GetCallInfo"}));
    EXPECT_TRUE(SpinUntil([&] { return thread.GetVoicePort() == 40002; }, 60s));

    // After a call, "CE" answers without waiting for a port; the call ends.
    EXPECT_EQ(cs("CE", "tune1", "127.0.0.1", "x"), "Succ=TRUE\n");
    thread.PostCommand(CVocalixThread::CMD_QUERY);
    EXPECT_TRUE(SpinUntil([&] { return thread.GetState() == 1; }, 60s));
    // A port field without digits calls port 0.
    EXPECT_EQ(cs("CS", "tune1", "127.0.0.1", "abc").rfind("Succ=TRUE&port=", 0), 0u);
    ASSERT_TRUE(WaitForCalls(13));
    EXPECT_EQ(Range(8, 13), (std::vector<std::string>{"HangUp", "QueryCallState\t" + Pid(), "HangUp",
                                                      "PlaceCall\t127.0.0.1\t0\t" + Pid(), "GetCallInfo"}));

    // The window's end ends the session.
    m_commands.reset();
    m_window.reset();
    EXPECT_EQ(Calls().back(), "EndSession");
}

TEST_F(VoiceCall, OtherGroupsAndUnknownUsersAreRefusedWithoutACall) {
    for (const char* user : {"move1", "see1", "guest00", "nobody"}) {
        EXPECT_EQ(cs("CS", user, "127.0.0.1", "5004"), "Succ=FALSE&reason=reason\n") << user;
        EXPECT_EQ(cs("CE", user, "127.0.0.1", ""), "Succ=FALSE\n") << user;
    }
    EXPECT_FALSE(m_window->m_voice.IsAlive());
    SpinFor(200ms);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(VoiceCall, AnEndBeforeAnyCallWaitsForAPortItNeverGets) {
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(cs("CE", "tune1", "127.0.0.1", ""), "Succ=TRUE\n");
    EXPECT_GE(timer.elapsed(), 4900);
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeginSession", "HangUp"}));
}

TEST_F(VoiceCall, WithoutTheServiceTheThreadEndsAndTheNextRequestStartsItAgain) {
    ASSERT_EQ(Ctl({"bus", "leave"}), "ok\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(cs("CS", "tune1", "127.0.0.1", "5004"), "Succ=TRUE&port=0\n");
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_TRUE(SpinUntil([&] { return !m_window->m_voice.IsAlive(); }, 60s));
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(Ctl({"bus", "join"}), "ok\n");
    EXPECT_EQ(cs("CS", "tune1", "127.0.0.1", "5004"), "Succ=TRUE&port=40000\n");
}

TEST_F(VoiceCall, ASlowServiceAnswersPortZeroThenTheCallGoesOn) {
    ASSERT_EQ(Ctl({"delay", "GetCallInfo", "6000"}), "ok\n");
    EXPECT_EQ(cs("CS", "tune1", "127.0.0.1", "5004"), "Succ=TRUE&port=0\n");
    EXPECT_TRUE(SpinUntil([&] { return m_window->m_voice.GetVoicePort() == 40000; }, 60s));
}

TEST_F(VoiceCall, ARequestWhileTheThreadStartsPostsItsCommandsWithoutASecondStart) {
    ASSERT_EQ(Ctl({"delay", "BeginSession", "7000"}), "ok\n");
    EXPECT_EQ(cs("CS", "tune1", "127.0.0.1", "5004"), "Succ=TRUE&port=0\n");
    // The second gets a port: one of the two calls that follow the session's start.
    const std::string second = cs("CS", "tune1", "127.0.0.1", "5006");
    EXPECT_TRUE(second == "Succ=TRUE&port=40000\n" || second == "Succ=TRUE&port=40002\n") << second;
    // Both calls go to the peer of the later request: the peer is read when a call is placed.
    ASSERT_TRUE(WaitForCalls(7));
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "BeginSession", "HangUp", "PlaceCall\t127.0.0.1\t5006\t" + Pid(), "GetCallInfo",
                           "HangUp", "PlaceCall\t127.0.0.1\t5006\t" + Pid(), "GetCallInfo"}));
}

TEST_F(VoiceCall, FailedCallsKeepThePort) {
    ASSERT_EQ(cs("CS", "tune1", "127.0.0.1", "5004"), "Succ=TRUE&port=40000\n");
    ASSERT_EQ(Ctl({"hresult", "PlaceCall", "-2147467259"}), "ok\n");
    // The second gets a port: one of the two calls that follow the session's start.
    const std::string second = cs("CS", "tune1", "127.0.0.1", "5006");
    EXPECT_TRUE(second == "Succ=TRUE&port=40000\n" || second == "Succ=TRUE&port=40002\n") << second;
    ASSERT_TRUE(WaitForCalls(7));
    EXPECT_EQ(m_window->m_voice.GetVoicePort(), 40000);
}

} // namespace
