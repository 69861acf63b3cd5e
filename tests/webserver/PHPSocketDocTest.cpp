// The command socket over loopback: listening, who is served, framing, the dispatch order, the nonce
// command, sending and closing. Stub handlers stand in for the camera and echo what they were given.

#include "tests/fixtures/cs/CommandClient.h"
#include "tests/support/TestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"

#include "common/Clock.h"
#include "common/SkeyraLog.h"
#include "platform/MessageBox.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/LoginNonceTable.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"
#include "webserver/RequestSocket.h"
#include "webserver/ServerBounds.h"

#include <QPointer>
#include <QTcpServer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace webtest;
using cstest::CCsClient;

// Answers every code it is given with what the dispatch matched and the fields it read.
class CEchoHandlers : public CPHPCommandHandlers {
public:
    std::string bigReply; // when set, the answer to "BG"

    int commands = 0;                     // how many codes reached OnCommand
    std::string deferCode;                // a code answered later, when set
    QPointer<CPHPRequestSocket> deferred; // the connection of the last one

    void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) override {
        ++commands;
        if (command.code == deferCode) {
            deferred = &socket;
            socket.Defer();
            return;
        }
        if (command.code == "BG" && !bigReply.empty()) {
            socket.GetText() = bigReply;
            return;
        }
        std::string fields, field;
        while (socket.GetField(field))
            fields += "[" + field + "]";
        socket.GetText() = "Succ=TRUE&entry=" + std::string(command.entry) + "&code=" + command.code +
                           "&n=" + std::to_string(command.comparison) + "&fields=" + fields + "\n";
    }
    int PHPGetGroup(const std::string& user, const std::string& client, BOOL, std::string& group) override {
        group = user + "@" + client;
        return 0;
    }
};

std::vector<std::string> LogLines() {
    std::ifstream log(CSkeyraLog().GetPath());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(log, line))
        lines.push_back(!line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
    return lines;
}
std::size_t LogLineCount() {
    return LogLines().size();
}
std::string LastLogLine() {
    const std::vector<std::string> lines = LogLines();
    return lines.empty() ? std::string() : lines.back();
}

class PHPSocket : public ::testing::Test {
protected:
    void SetUp() override {
        InstallClock(&m_clock);
        ASSERT_TRUE(m_doc.StartListening());
        m_port = m_doc.GetPort();
    }
    void TearDown() override {
        m_doc.StopListening();
        SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }, std::chrono::seconds(30));
        InstallClock(nullptr);
    }
    std::string cs(const std::string& code, const std::vector<std::string>& fields = {}) {
        return Raw(cstest::Request(code, fields));
    }
    std::string Raw(const std::string& bytes) { return cstest::SendServing(m_port, bytes).reply; }

    CSimulatedClock m_clock;
    std::shared_ptr<CEchoHandlers> m_handlers = std::make_shared<CEchoHandlers>();
    CPHPSocketDoc m_doc{0, m_handlers};
    int m_port = 0;
};

TEST_F(PHPSocket, ListensOnLoopbackOnly) {
    ProgramResult ss = RunServing("ss", {"-Hltn", QString("sport = :%1").arg(m_port)});
    EXPECT_NE(ss.out.indexOf(QByteArray("127.0.0.1:") + QByteArray::number(m_port)), -1)
        << ss.out.toStdString();
    EXPECT_EQ(ss.out.count('\n'), 1) << ss.out.toStdString();

    // Any other address of the machine does not reach it.
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    std::string other;
    for (ifaddrs* i = list; i && other.empty(); i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            if (std::string(text).rfind("127.", 0) != 0)
                other = text;
        }
    freeifaddrs(list);
    if (other.empty())
        GTEST_SKIP() << "the machine has no address besides loopback";
    EXPECT_FALSE(cstest::SendServing(m_port, cstest::Request("GV", {}), false, other).connected) << other;
}

TEST_F(PHPSocket, AStrangerIsClosedUnanswered) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    const ProgramResult stranger =
        RunServing("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        QString::fromStdString(corvanta::test::HelperPath("cs-client")),
                                        QString::number(m_port), "GV"});
    EXPECT_EQ(stranger.exitCode, 3) << stranger.out.toStdString() << stranger.err.toStdString();
    EXPECT_TRUE(stranger.out.isEmpty());
    // The camera's own user is served.
    const ProgramResult own = RunServing(QString::fromStdString(corvanta::test::HelperPath("cs-client")),
                                         {QString::number(m_port), "GV"});
    EXPECT_EQ(own.exitCode, 0);
    EXPECT_TRUE(own.out.startsWith("Succ=TRUE&lumivue_md5var=")) << own.out.toStdString();
}

TEST_F(PHPSocket, ATakenPortIsReported) {
    platform::CMessageBoxRecorder boxes;
    CPHPSocketDoc second(m_port);
    EXPECT_FALSE(second.StartListening());
    EXPECT_FALSE(second.IsListening());
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text,
              "HTTPDOC: Port " + std::to_string(m_port) +
                  " is already in use!\n\nMake sure there are no other applications running that "
                  "are already bound to that port.");
    EXPECT_EQ(records[0].type, MB_OK | MB_ICONERROR);
}

TEST_F(PHPSocket, NonceCommand) {
    const std::regex reply("Succ=TRUE&lumivue_md5var=([0-9]+)&md5timeout=600\n");
    std::smatch first, second, third;
    const std::string a = cs("GV"), b = cs("GV"), c = cs("gv", {"ignored", "fields"});
    ASSERT_TRUE(std::regex_match(a, first, reply)) << a;
    ASSERT_TRUE(std::regex_match(b, second, reply)) << b;
    ASSERT_TRUE(std::regex_match(c, third, reply)) << c;
    EXPECT_NE(first[1], second[1]); // the same second, different nonces
    EXPECT_NE(second[1], third[1]);
    // Issued to the connection's peer address.
    EXPECT_TRUE(TheLoginNonceTable().CheckDigest("127.0.0.1", "u", "p", LoginDigest("u", "p", first[1])));
}

TEST_F(PHPSocket, DispatchOrder) {
    // Every code as the order lists it reaches its own entry, at its first place in the order.
    const char* const order[] = {
        "P0", "P1", "P2", "GH", "SH", "GF", "FL", "SF", "gf", "sf", "GD", "SD", "Gd", "Sd", "sd", "Sr",
        "GL", "SL", "GN", "SN", "GS", "SS", "GJ", "SJ", "Gt", "St", "gt", "st", "GT", "ST", "BG", "GP",
        "SP", "MP", "CC", "CD", "CP", "SO", "GO", "GU", "PI", "pi", "Gu", "LN", "MH", "Mh", "M1", "RR",
        "GA", "SA", "gA", "sA", "Ga", "Sa", "GZ", "SZ", "GI", "Gi", "NF", "TO", "Si", "WM", "RM", "LV",
        "GG", "TR", "GG", "ZG", "ZS", "GM", "TM", "CS", "CE", "CI", "CT", "SU", "GV", "OI"};
    static_assert(std::size(order) == 78);
    for (int i = 0; i < 78; ++i) {
        const std::string code = order[i];
        if (code == "LN" || code == "GG" || code == "GV")
            continue; // answered by this folder's handlers, below
        const std::string expected =
            "Succ=TRUE&entry=" + code + "&code=" + code + "&n=" + std::to_string(i + 1) + "&fields=\n";
        EXPECT_EQ(cs(code), expected) << code;
    }
    // Case where it matters, and the codes that reach the login, the group query and the nonce.
    const struct {
        const char* code;
        const char* reply;
    } cases[] = {
        {"gh", "Succ=TRUE&entry=GH&code=gh&n=4&fields=\n"},
        {"p2", "Succ=TRUE&entry=P2&code=p2&n=3&fields=\n"},
        {"gT", "Succ=FALSE\n"},
        {"mh", "Succ=FALSE\n"},
        {"fl", "Succ=FALSE\n"},
        {"xx", "Succ=FALSE\n"},
        {"gg", "Group=@\n"},
        {"ln", "Succ=ErrPass\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cs(c.code), c.reply) << c.code;
}

TEST_F(PHPSocket, Framing) {
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {"\x01GH\x01"
         "a\x01"
         "b\x01",
         "Succ=TRUE&entry=GH&code=GH&n=4&fields=[a][b]\n"},
        {"prefix\x01GH\x01"
         "a\x01",
         "Succ=TRUE&entry=GH&code=GH&n=4&fields=[a]\n"},
        {"\x01GH?a\x01", "Succ=TRUE&entry=GH&code=GH&n=4&fields=[a]\n"}, // the gap is skipped whatever it is
        {"GH xyz", "Succ=TRUE&entry=GH&code=GH&n=4&fields=\n"}, // no 0x01 at all: code, then fields at "x"
        {"\x01GH\x01"
         "a\x01"
         "b",
         "Succ=TRUE&entry=GH&code=GH&n=4&fields=[a]\n"}, // b has no 0x01: empty
        {"\x01GH\x01"
         "a\x00"
         "b\x01",
         "Succ=TRUE&entry=GH&code=GH&n=4&fields=\n"}, // text ends at a zero
        {"\x01G", "Succ=FALSE\n"},
        {"", "Succ=FALSE\n"},
        {"\x01GG\x01 ann \x01 10.0.0.1\t\x01", "Group=ann@10.0.0.1\n"}, // blanks stripped
    };
    for (const auto& c : cases) {
        // An empty request is a connection that ends without sending.
        const cstest::Exchange exchange = cstest::SendServing(m_port, c.request, c.request.empty());
        EXPECT_EQ(exchange.reply, c.reply) << c.request;
    }
}

TEST_F(PHPSocket, AnHttpRequestIsClosedUnanswered) {
    const std::string command = "\x01GH\x01"
                                "a\x01";
    for (const std::string head : {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 6\r\n\r\n",
                                   "GET /x?\x01GH\x01 HTTP/1.0\n", "PUT /\x01\t HTTP/1.1\r\n"}) {
        const std::size_t logged = LogLineCount();
        const cstest::Exchange exchange = cstest::SendServing(m_port, head + command);
        EXPECT_TRUE(exchange.ended) << head;
        EXPECT_EQ(exchange.reply, "") << head;
        EXPECT_EQ(m_handlers->commands, 0) << head;
        // One line, the request line escaped.
        ASSERT_EQ(LogLineCount(), logged + 1) << head;
        std::string line = head.substr(0, head.find_first_of("\r\n"));
        line = std::regex_replace(line, std::regex("\x01"), "\\x01");
        line = std::regex_replace(line, std::regex("\t"), "\\x09");
        EXPECT_EQ(LastLogLine().substr(24), "\tIP=127.0.0.1\tconsole refused\tHTTP request line: " + line);
    }
    // The same command bare, or after a prefix that is no request line, is answered.
    EXPECT_EQ(Raw(command), "Succ=TRUE&entry=GH&code=GH&n=4&fields=[a]\n");
    EXPECT_EQ(Raw("POST /" + command), "Succ=TRUE&entry=GH&code=GH&n=4&fields=[a]\n");
    EXPECT_EQ(m_handlers->commands, 2);
}

TEST_F(PHPSocket, APeerThatEndedItsSideGetsTheReply) {
    const cstest::Exchange exchange = cstest::SendServing(m_port, cstest::Request("GV", {}), true);
    EXPECT_TRUE(exchange.reply.rfind("Succ=TRUE&lumivue_md5var=", 0) == 0) << exchange.reply;
    EXPECT_TRUE(SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }, std::chrono::seconds(30)));
}

TEST_F(PHPSocket, OneRequestPerConnectionAndALargeReplyWhole) {
    m_handlers->bigReply = std::string(4 * 1024 * 1024, 'x') + "\n";
    RawClient client(m_port, 4096); // a slow reader
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(cstest::Request("BG", {})));
    std::future<std::string> received =
        std::async(std::launch::async, [&] { return client.Read(m_handlers->bigReply.size()); });
    ASSERT_TRUE(
        SpinUntil([&] { return received.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(received.get(), m_handlers->bigReply);
    // A second request on the connection is not answered: after it the client ends its side, and the
    // server closes without a byte more.
    ASSERT_TRUE(client.Send(cstest::Request("GV", {})));
    client.ShutdownWrite();
    std::string rest;
    std::future<bool> end = std::async(std::launch::async, [&] { return client.ReadAll(rest); });
    ASSERT_TRUE(
        SpinUntil([&] { return end.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(end.get());
    EXPECT_EQ(rest, "");
}

TEST_F(PHPSocket, ConnectionsOutliveStopListening) {
    RawClient client(m_port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(SpinUntil([] { return CPHPRequestSocket::LiveCount() == 1; }));
    m_doc.StopListening();
    EXPECT_FALSE(cstest::SendServing(m_port, cstest::Request("GV", {})).connected);
    ASSERT_TRUE(client.Send(cstest::Request("GV", {})));
    client.ShutdownWrite();
    std::string reply;
    std::future<bool> end = std::async(std::launch::async, [&] { return client.ReadAll(reply); });
    ASSERT_TRUE(
        SpinUntil([&] { return end.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(reply.rfind("Succ=TRUE&lumivue_md5var=", 0) == 0) << reply;
}

TEST_F(PHPSocket, ConnectionsOnWhichNothingMovesCloseOnTheClock) {
    // One that never sends, one that got its reply and stays, one whose handler answers later.
    m_handlers->deferCode = "RR";
    RawClient silent(m_port), answered(m_port), waiting(m_port);
    ASSERT_TRUE(silent.Connected() && answered.Connected() && waiting.Connected());
    ASSERT_TRUE(answered.Send(cstest::Request("GV", {})));
    ASSERT_TRUE(waiting.Send(cstest::Request("RR", {})));
    auto readAll = [](RawClient& client) {
        return std::async(std::launch::async, [&client] {
            std::string out;
            const bool ended = client.ReadAll(out);
            return std::make_pair(ended, out);
        });
    };
    auto silentEnd = readAll(silent);
    auto answeredEnd = readAll(answered);
    ASSERT_TRUE(SpinUntil([&] { return CPHPRequestSocket::LiveCount() == 3 && m_handlers->deferred; }));
    SpinFor(300ms); // the reply goes out
    m_clock.Advance(CPHPRequestSocket::kIdleTimeoutMs - 1000);
    SpinFor(600ms);
    EXPECT_EQ(CPHPRequestSocket::LiveCount(), 3) << "closed early";
    bool closed = false;
    for (int second = 0; second < 60 && !closed; ++second) {
        m_clock.Advance(1000);
        closed = SpinUntil([] { return CPHPRequestSocket::LiveCount() == 1; }, 400ms);
    }
    EXPECT_TRUE(closed);
    ASSERT_TRUE(SpinUntil([&] { return silentEnd.wait_for(0s) == std::future_status::ready; }));
    ASSERT_TRUE(SpinUntil([&] { return answeredEnd.wait_for(0s) == std::future_status::ready; }));
    EXPECT_EQ(silentEnd.get(), std::make_pair(true, std::string()));
    const auto [ended, reply] = answeredEnd.get();
    EXPECT_TRUE(ended);
    EXPECT_EQ(reply.rfind("Succ=TRUE&lumivue_md5var=", 0), 0u) << reply;
    // The answer that comes later still finds its connection.
    ASSERT_TRUE(m_handlers->deferred);
    m_handlers->deferred->Answer("Succ=ACCEPTED\n");
    EXPECT_EQ(waiting.Read(14), "Succ=ACCEPTED\n");
}

TEST_F(PHPSocket, AFloodOfConnectionsLeavesDescriptorsToTheRest) {
    // A flood of the camera's own user, far more connections than this process has descriptors.
    LoweredDescriptorLimit limit(128);
    ASSERT_TRUE(limit.Ok());
    ASSERT_TRUE(m_doc.StartListening()); // the bounds of the limit now
    CSettings settings;
    const std::string root = corvanta::test::DataRoot() + "/www";
    WriteFile(root + "/a.txt", "hello");
    settings.RegisterString("HttpSvr\\Home", root, 0);
    CHttpSvrDoc web(0, settings);
    ASSERT_TRUE(web.StartListening());
    FloodProcess holders(m_port, {"127.0.0.1"}, 150);
    ASSERT_TRUE(holders.WaitConnected());
    // The web server still opens its files and answers.
    std::future<std::string> page = std::async(std::launch::async, [&web] {
        RawClient client(web.GetPort());
        std::string out;
        client.Send("GET /a.txt HTTP/1.0\r\n\r\n");
        client.ReadAll(out);
        return out;
    });
    ASSERT_TRUE(SpinUntil([&] { return page.wait_for(0s) == std::future_status::ready; }, 120s));
    EXPECT_EQ(SplitReply(page.get()).body, "hello");
    // Once the flood's connections have stood idle for the time-out, the socket answers again.
    bool answered = false;
    for (int second = 0; second < 60 && !answered; ++second) {
        m_clock.Advance(1000);
        SpinFor(300ms);
        answered = cs("GV").rfind("Succ=TRUE", 0) == 0;
    }
    EXPECT_TRUE(answered);
    web.StopListening();
}

// How many descriptors below limit this process holds (asked without opening one).
int OpenDescriptors(long limit) {
    int n = 0;
    for (int fd = 0; fd < limit; ++fd)
        n += fcntl(fd, F_GETFD) != -1;
    return n;
}

TEST_F(PHPSocket, SlowReadersOfTheWebServerLeaveTheRestAndTheCommandSocketTheirRoom) {
    constexpr long kLimit = 128;
    LoweredDescriptorLimit limit(kLimit);
    ASSERT_TRUE(limit.Ok());
    ASSERT_TRUE(m_doc.StartListening()); // the bounds of the limit now
    CSettings settings;
    const std::string root = corvanta::test::DataRoot() + "/www";
    WriteFile(root + "/big.bin", std::string(std::size_t(8) * 1024 * 1024, 'b')); // more than buffers take
    WriteFile(root + "/small.bin", "s");
    settings.RegisterString("HttpSvr\\Home", root, 0);
    CHttpSvrDoc web(0, settings);
    ASSERT_TRUE(web.StartListening());
    // The server has served before (what it keeps open for any request is open).
    std::future<std::string> small = std::async(std::launch::async, [&web] {
        RawClient client(web.GetPort());
        std::string out;
        client.Send("GET /small.bin HTTP/1.0\r\n\r\n");
        client.ReadAll(out);
        return out;
    });
    ASSERT_TRUE(SpinUntil([&] { return small.wait_for(0s) == std::future_status::ready; }));
    ASSERT_EQ(SplitReply(small.get()).body, "s");
    // This process stands for the rest of the camera: it holds most of the room kept for it (an
    // eighth of the limit, at least 64), a few left for what the test itself opens below.
    std::vector<int> rest;
    while (OpenDescriptors(kLimit) < 64 - 8) {
        rest.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(rest.back(), 0);
    }
    // Readers of a large file from many addresses, who never read: each connection holds its
    // socket and the open file while its reply waits.
    const std::vector<std::string> flood = FloodAddresses(5);
    FloodProcess readers(web.GetPort(), flood, CRequestSocket::kMaxPerAddress,
                         "GET /big.bin HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(readers.WaitConnected());
    auto allAnswering = [] {
        int found = 0;
        for (std::uint64_t id = 1; id < 10000 && found < CRequestSocket::LiveCount(); ++id)
            if (const CRequestSocket* socket = CRequestSocket::FromId(id)) {
                if (socket->GetParseState() != CRequestSocket::kComplete)
                    return false;
                ++found;
            }
        return true;
    };
    const bool filled = SpinUntil(
        [&] { return CRequestSocket::LiveCount() == CRequestSocket::MaxConnections() && allAnswering(); });
    // The servers have not taken the rest's room, and the command socket still answers. (Nothing
    // that needs a descriptor is tried while none is left.)
    const int open = OpenDescriptors(kLimit);
    const std::string reply = open < kLimit ? cs("GV") : std::string("<no descriptor left>");
    for (int fd : rest)
        close(fd);
    EXPECT_TRUE(filled) << CRequestSocket::LiveCount() << " connections of "
                        << CRequestSocket::MaxConnections();
    const ServerBounds bounds = BoundsForDescriptorLimit(kLimit);
    EXPECT_LE(open, kLimit - bounds.commandConnections - bounds.pageRuns * kPageRunDescriptors);
    EXPECT_EQ(reply.rfind("Succ=TRUE", 0), 0u) << reply;
    web.StopListening();
}

TEST(PHPRequestIntake, AReadIsTextAndARequestPastOneMebibyteIsRefused) {
    auto shared = std::make_shared<PHPSocketShared>();
    shared->handlers = std::make_shared<CPHPCommandHandlers>();
    CPHPRequestSocket socket(shared);
    const char chunk[] = "ab\0cd";
    EXPECT_TRUE(socket.Receive(chunk, 5));
    EXPECT_EQ(socket.GetText(), "ab");
    const std::string block(1023, 'x');
    std::size_t total = 2;
    while (total + block.size() <= CPHPRequestSocket::kMaxRequest) {
        ASSERT_TRUE(socket.Receive(block.data(), block.size()));
        total += block.size();
    }
    EXPECT_FALSE(socket.Receive(block.data(), block.size()));
}

} // namespace
