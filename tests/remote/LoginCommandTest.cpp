// Logins and group queries over the command socket and the HTTP server, wired to the login as the
// camera wires them: the replies, the log lines, what a trace shows, and who counts as the console.

#include "tests/fixtures/cs/CommandClient.h"
#include "tests/remote/FakeMainWindow.h"
#include "tests/webserver/WebServerTestSupport.h"

#include "common/SkeyraLog.h"
#include "remote/AccountStore.h"
#include "webserver/LoginNonceTable.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <QLoggingCategory>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

using namespace webtest;

// Server threads can log while the test reads the trace, so the lock guards every append and the
// final read.
std::mutex g_traceLock;
std::string g_trace;

// Qt message handler that appends each message and a newline, ignoring its type and context.
void CaptureTrace(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(g_traceLock);
    g_trace += text.toStdString() + "\n";
}

// Fixture that adds a command socket to the base HTTP fixture, with a client connected to it. The
// command socket and the HTTP server both use handlers wired to one fake main window, so both see
// the same user table. Both listen on port 0 and read back the port they were given.
class LoginCommands : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        m_window.m_users.SetOwnAddress("192.168.1.5");
        m_commands = std::make_shared<CFakeCommandHandlers>(m_window);
        m_socket = std::make_unique<CPHPSocketDoc>(0, m_commands);
        ASSERT_TRUE(m_socket->StartListening());
        m_cs = std::make_unique<cstest::CCsClient>(m_socket->GetPort());
        // The HTTP server of the base fixture, with the fake window's handlers.
        m_doc = std::make_unique<CHttpSvrDoc>(0, m_settings, std::make_shared<CFakeHttpHandlers>(m_window));
        ASSERT_TRUE(m_doc->StartListening());
        m_port = m_doc->GetPort();
        ASSERT_EQ(CreateAccountStore(), 1);
    }
    void TearDown() override {
        // The listener is dropped first. The test then waits up to 30 s for every request socket
        // to finish before the base teardown removes what those sockets use.
        m_socket.reset();
        SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }, std::chrono::seconds(30));
        ServerTest::TearDown();
    }
    template <typename... Fields> std::string cs(const std::string& code, const Fields&... fields) {
        return m_cs->cs(code, fields...);
    }
    // Sends GV and returns the nonce digits. If the reply doesn't match, it returns the reply text
    // itself, so the login that uses it fails and shows why.
    std::string NonceText() {
        std::smatch m;
        const std::string reply = cs("GV");
        return std::regex_match(reply, m, std::regex("Succ=TRUE&lumivue_md5var=([0-9]+)&md5timeout=600\n"))
                   ? m[1].str()
                   : "no nonce: " + reply;
    }
    // Reads the whole log in binary mode so that the CRLF line ends reach the split below
    // unchanged.
    static std::string Log() {
        std::ifstream in(CSkeyraLog().GetPath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    CFakeMainWindow m_window;
    std::shared_ptr<CFakeCommandHandlers> m_commands;
    std::unique_ptr<CPHPSocketDoc> m_socket;
    std::unique_ptr<cstest::CCsClient> m_cs;
};

TEST_F(LoginCommands, TheConsole) {
    EXPECT_EQ(cs("LN", "127.0.0.1", "console", "", "admin"),
              "&userID=console&session=&Succ=TRUE&Group=remotecontrol&ConsoleSize=Small&\n");
    EXPECT_EQ(cs("GG", "console", "127.0.0.1"), "Group=admin\n");
    EXPECT_EQ(cs("LN", "10.0.0.9", "console", "", "admin"), "Succ=ErrPass\n");
    // A page run for a peer that was not the camera's user: "console" is an ordinary name.
    m_commands->m_verdict = FALSE;
    EXPECT_EQ(cs("LN", "127.0.0.1", "console", "", "admin"), "Succ=ErrPass\n");
    EXPECT_EQ(cs("GG", "console", "127.0.0.1"), "Group=video\n");
}

TEST_F(LoginCommands, Guests) {
    const std::regex reply(
        "&userID=(guest0[01])&session=([0-9]+)&Succ=TRUE&Group=guest&ConsoleSize=Small&\n");
    std::smatch first, second;
    // Guests get guest00 and then guest01 in login order, each with its own session.
    const std::string a = cs("LN", "10.0.0.1", "guest", "", "guest");
    const std::string b = cs("LN", "10.0.0.2", "guest", "", "guest");
    ASSERT_TRUE(std::regex_match(a, first, reply)) << a;
    ASSERT_TRUE(std::regex_match(b, second, reply)) << b;
    EXPECT_EQ(first[1], "guest00");
    EXPECT_EQ(second[1], "guest01");
    EXPECT_NE(first[2], second[2]);
    // A name carrying an extra field is refused rather than allowed to change the group.
    EXPECT_EQ(cs("LN", "10.0.0.3", "guest&Group=admin", "", "guest"), "Succ=ErrPass\n");
    EXPECT_EQ(cs("GG", "guest00", "10.0.0.1"), "Group=guest\n");
    // Once guests are barred, new guest logins fail, and an existing guest is reported as video.
    m_window.m_allowGuests = FALSE;
    EXPECT_EQ(cs("LN", "10.0.0.3", "guest", "", "guest"), "Succ=ErrPass\n");
    EXPECT_EQ(cs("GG", "guest00", "10.0.0.1"), "Group=video\n");
}

// Guests who have gone leave their entries to new guests: no one can lock guests out for good by
// logging in a hundred times.
TEST_F(LoginCommands, ExpiredGuestsMakeRoomForNewGuests) {
    // Fills every slot with guest logins from distinct addresses. "nolog" keeps these logins out
    // of the log.
    for (int i = 0; i < COnlineUserTable::kSlots; ++i)
        ASSERT_NE(cs("LN", "10.0.0." + std::to_string(i), "guest", "", "guest", "nolog").find("&Succ=TRUE&"),
                  std::string::npos)
            << i;
    EXPECT_EQ(cs("LN", "10.0.1.1", "guest", "", "guest", "nolog"), "Succ=ErrFull\n");
    // After 181 s every guest session expires. The freed guest00 reads as video until a new guest
    // takes it.
    m_clock.Advance(181 * 1000);
    EXPECT_EQ(m_window.m_users.ExpireSessions(), COnlineUserTable::kSlots);
    EXPECT_EQ(cs("GG", "guest00", "10.0.0.0"), "Group=video\n");
    const std::string reply = cs("LN", "10.0.1.1", "guest", "", "guest", "nolog");
    EXPECT_TRUE(std::regex_match(reply, std::regex("&userID=guest00&session=[0-9]+&Succ=TRUE&Group=guest&"
                                                   "ConsoleSize=Small&\n")))
        << reply;
    EXPECT_EQ(cs("GG", "guest00", "10.0.1.1"), "Group=guest\n");
}

TEST_F(LoginCommands, AnAccount) {
    // Turns on the login debug category and captures its messages, so the trace can be searched
    // for secrets below.
    QLoggingCategory::setFilterRules("corvanta.remote.login.debug=true");
    const QtMessageHandler previous = qInstallMessageHandler(CaptureTrace);
    // The group is stored in upper case but reported in lower case.
    ASSERT_EQ(AddAccount("ann", "secret", "q", "a", "TRACK"), 0);

    const std::string digest = LoginDigest("ann", "secret", NonceText());
    const std::regex success("&userID=ann&session=([0-9]+)&Succ=TRUE&Group=track&ConsoleSize=Small&\n");
    std::smatch m;
    // Spaces and tabs around the address and the name are trimmed before the login is checked.
    const std::string reply = cs("LN", " 127.0.0.1 ", " ann\t", digest, "track");
    ASSERT_TRUE(std::regex_match(reply, m, success)) << reply;
    EXPECT_EQ(cs("GG", "ann", "127.0.0.1"), "Group=track\n");
    EXPECT_EQ(cs("GG", "bob", "127.0.0.1"), "Group=video\n");
    EXPECT_EQ(cs("LN", "127.0.0.1", "ann", digest, "track"), "Succ=ErrPass\n"); // spent

    // The digest comparison is case-sensitive, so an upper-cased digest for a fresh nonce fails.
    std::string upper = LoginDigest("ann", "secret", NonceText());
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(cs("LN", "127.0.0.1", "ann", upper, "track"), "Succ=ErrPass\n");

    // Both nonces are fetched at the same moment. The one used at exactly 600 s still works, and
    // the one used at 601 s fails, which matches md5timeout=600.
    const std::string late = LoginDigest("ann", "secret", NonceText());
    const std::string onTime = LoginDigest("ann", "secret", NonceText());
    m_clock.Advance(600 * 1000);
    const std::string again = cs("LN", "127.0.0.1", "ann", onTime, "track", "nolog"); // 600 s: still live
    EXPECT_TRUE(std::regex_match(again, success)) << again;
    m_clock.Advance(1000);
    EXPECT_EQ(cs("LN", "127.0.0.1", "ann", late, "track"), "Succ=ErrPass\n"); // 601 s

    const std::string log = Log();
    std::vector<std::string> lines;
    // Four log lines: the success, the spent digest, the upper-cased digest and the late nonce.
    for (std::size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(log.substr(at, end - at));
    ASSERT_EQ(lines.size(), 4u) << log; // the "nolog" login wrote none
    auto ends = [](const std::string& line, const std::string& tail) {
        return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(ends(lines[0], "\tuserID=ann\tIP=127.0.0.1\tGroup=track\tSUCC")) << lines[0];
    EXPECT_TRUE(ends(lines[1], "\tuserID=ann\tIP=127.0.0.1\tGroup=track\tFAIL")) << lines[1];
    EXPECT_TRUE(ends(lines[3], "\tuserID=ann\tIP=127.0.0.1\tGroup=track\tFAIL")) << lines[3];

    // The previous handler is restored before g_trace is read, so no new message arrives while it
    // is searched.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules("");
    std::lock_guard lock(g_traceLock);
    EXPECT_NE(g_trace.find("Login: ann, IP: 127.0.0.1"), std::string::npos) << g_trace;
    // Neither the log nor the trace may contain the password or any digest that was sent.
    for (const std::string& output : {log, g_trace})
        for (const std::string& secret : {std::string("secret"), digest, upper, late, onTime})
            EXPECT_EQ(output.find(secret), std::string::npos) << secret;
}

TEST_F(LoginCommands, AFullTable) {
    ASSERT_EQ(AddAccount("ann", "secret", "q", "a", "see"), 0);
    // The table is filled directly, so even a valid account login is refused as full.
    for (int i = 0; i < COnlineUserTable::kSlots; ++i)
        ASSERT_GE(m_window.m_users.Add("u" + std::to_string(i), "10.0.0.1", FALSE, "video"), 0);
    EXPECT_EQ(cs("LN", "127.0.0.1", "ann", LoginDigest("ann", "secret", NonceText()), "video"),
              "Succ=ErrFull\n");
}

TEST_F(LoginCommands, HttpNonceAndAppletLogin) {
    std::smatch m;
    const std::string nonce = SplitReply(Fetch("/applet/applet/appletlogin.md5var.html")).body;
    ASSERT_TRUE(std::regex_match(nonce, m, std::regex("lumivue_md5var=([0-9]+)"))) << nonce;
    EXPECT_TRUE(TheLoginNonceTable().CheckDigest("127.0.0.1", "u", "p", LoginDigest("u", "p", m[1])));
    // The applet login page logs in a guest, and its reply starts with the doubled "ConsoleSize="
    // that the pattern requires.
    const std::string login = SplitReply(Fetch("/applet/applet/appletlogin.login.html")).body;
    EXPECT_TRUE(std::regex_match(
        login,
        std::regex("ConsoleSize=ConsoleSize=Small&userID=guest00&session=[0-9]+&Succ=TRUE&Group=guest\n")))
        << login;
}

TEST_F(LoginCommands, AnHttpPeerOfAnotherUserIsNoConsole) {
    const QString url = QString::fromStdString(Url("/x.skeyracontrol?UserID=console"));
    // A client running as the same user as the server counts as the console and may move the head.
    const ProgramResult own = Curl({url});
    EXPECT_NE(own.out.indexOf("ResponseMoveRequest('TRUE'"), -1) << own.out.toStdString();
    // Running curl as uid and gid 65534 with no groups needs root for setpriv, so otherwise only
    // the first check runs.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    const ProgramResult stranger =
        RunServing("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "curl", "-s",
                                        "--max-time", "100", url});
    EXPECT_NE(stranger.out.indexOf("ResponseMoveRequest('ILLEGAL'"), -1) << stranger.out.toStdString();
}

} // namespace
