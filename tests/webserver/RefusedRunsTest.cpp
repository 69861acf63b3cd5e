// The page runs refused the console: a child process that the test registers as such a run, a
// process below it and a member of its process group connect to the command socket as the camera's
// user, and none of them is the console; the test's own connections stay the console meanwhile.

#include "tests/fixtures/cs/CommandClient.h"
#include "tests/support/TestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"

#include "common/Clock.h"
#include "common/SkeyraLog.h"
#include "platform/Process.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"
#include "webserver/RefusedRuns.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace webtest;

// "GG" tells the connection's verdict.
class CVerdictHandlers : public CPHPCommandHandlers {
public:
    int PHPGetGroup(const std::string&, const std::string&, BOOL consoleChannel,
                    std::string& group) override {
        group = consoleChannel ? "console" : "other";
        return 0;
    }
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RefusedRuns : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&m_clock);
        ASSERT_TRUE(m_doc.StartListening());
        m_fifo = corvanta::test::DataRoot() + "/go";
        ASSERT_EQ(mkfifo(m_fifo.c_str(), 0600), 0);
        // Held open for both directions, so that neither end waits and a line written stays until
        // the child reads it.
        m_go = open(m_fifo.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(m_go, 0);
    }
    void TearDown() override {
        close(m_go);
        unlink(m_fifo.c_str());
        m_doc.StopListening();
        EXPECT_TRUE(SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }));
        // Every run has ended, and the table forgets it by itself.
        EXPECT_TRUE(SpinUntil([] { return TheRefusedRuns().LiveCount() == 0; }));
        InstallClock(nullptr);
    }

    // Starts a shell that waits for a line on the fifo, then runs the script with "$1" the cs
    // client, "$2" the port and "$3" the file for its reply.
    void StartRun(platform::CProcess& run, const std::string& script, bool ownGroup = false) {
        std::vector<std::string> argv;
        if (ownGroup)
            argv.push_back("setsid"); // execs in place: the shell leads a process group of its own
        for (const std::string& arg : std::vector<std::string>{
                 "/bin/sh", "-c", "read go < '" + m_fifo + "'; " + script, "sh",
                 corvanta::test::HelperPath("cs-client"), std::to_string(m_doc.GetPort()), m_out})
            argv.push_back(arg);
        ASSERT_TRUE(run.Start(argv)) << run.ErrorText();
    }
    void Go() { ASSERT_EQ(write(m_go, "go\n", 3), 3); }
    // The reply the run's client wrote, once it has written one (60 s at most).
    std::string RunReply() {
        SpinUntil([&] { return ReadWhole(m_out).find('\n') != std::string::npos; });
        return ReadWhole(m_out);
    }
    std::string cs() { return cstest::SendServing(m_doc.GetPort(), cstest::Request("GG", {"u", "a"})).reply; }

    CSimulatedClock m_clock;
    CPHPSocketDoc m_doc{0, std::make_shared<CVerdictHandlers>()};
    std::string m_fifo;
    std::string m_out = corvanta::test::DataRoot() + "/reply";
    int m_go = -1;
};

TEST_F(RefusedRuns, ARegisteredRunIsNoConsoleAndAnotherProcessStaysIt) {
    // Not registered: the console, as any process of the camera's user.
    {
        platform::CProcess run;
        StartRun(run, "exec \"$1\" \"$2\" GG u a > \"$3\"");
        Go();
        EXPECT_EQ(RunReply(), "Group=console\n");
        EXPECT_TRUE(SpinUntil([&] { return !run.IsAlive(); }));
        unlink(m_out.c_str());
    }
    platform::CProcess run;
    StartRun(run, "exec \"$1\" \"$2\" GG u a > \"$3\"");
    TheRefusedRuns().Add(run.Pid());
    EXPECT_EQ(cs(), "Group=console\n"); // the test's own connection
    const std::string logPath = CSkeyraLog().GetPath();
    Go();
    EXPECT_EQ(RunReply(), "Group=other\n");
    EXPECT_TRUE(SpinUntil([&] { return !run.IsAlive(); }));
    EXPECT_EQ(cs(), "Group=console\n");
    // Logged once for the connection.
    const std::string log = ReadWhole(logPath);
    const std::string line = "\tIP=127.0.0.1\tconsole refused\tpage run of a request refused the console\r\n";
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
}

TEST_F(RefusedRuns, ProcessesBelowARunAndInItsGroupAreNoConsole) {
    // A child of the run.
    {
        platform::CProcess run;
        StartRun(run, "\"$1\" \"$2\" GG u a > \"$3\"; exit 0");
        TheRefusedRuns().Add(run.Pid());
        Go();
        EXPECT_EQ(RunReply(), "Group=other\n");
        EXPECT_TRUE(SpinUntil([&] { return !run.IsAlive(); }));
        unlink(m_out.c_str());
    }
    // A member of the run's process group that connects after the run has ended, when it is no
    // longer below it.
    platform::CProcess run;
    StartRun(run, "( read again < '" + m_fifo + "'; exec \"$1\" \"$2\" GG u a > \"$3\" ) & exit 0", true);
    TheRefusedRuns().Add(run.Pid());
    Go();
    ASSERT_TRUE(SpinUntil([&] { return !run.IsAlive(); }));
    Go();
    EXPECT_EQ(RunReply(), "Group=other\n");
    EXPECT_EQ(cs(), "Group=console\n");
}

} // namespace
