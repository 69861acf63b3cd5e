// The page bridge with the real php-cgi (or a stand-in named by CORVANTA_PHP_CGI), the pages of
// tests/fixtures/www copied into the web root, and curl as the browser.

#include "webserver/PHPBridge.h"
#include "tests/support/TestSupport.h"
#include "tests/webserver/WebServerTestSupport.h"
#include "webserver/MessageBoardPage.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPSocketDoc.h"
#include "webserver/PHPThread.h"
#include "webserver/RequestSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <sstream>

using namespace webtest;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PHPBridge : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        for (const auto& page : std::filesystem::directory_iterator(CORVANTA_WWW_FIXTURES))
            std::filesystem::copy_file(page.path(), Path("/" + page.path().filename().string()));
        std::filesystem::create_directories(Path("/temp"));
        m_handlers->Set("phpport", "9123");
    }
    // A page fetched by curl, split.
    Reply Page(const std::string& path, QStringList extra = {}) { return SplitReply(Fetch(path, extra)); }
    // The value of "NAME=" on its own line of an echo page's output.
    static std::string Line(const Reply& reply, const std::string& name) {
        std::smatch m;
        const std::regex line("(^|\n)" + name + "=([^\n]*)");
        return std::regex_search(reply.body, m, line) ? m[2].str() : "<none>";
    }
    // The process id the loop page wrote, once it runs.
    pid_t LoopPid() {
        pid_t pid = 0;
        SpinUntil([&] {
            std::istringstream(ReadText(Path("/loop.pid"))) >> pid;
            return pid > 0;
        });
        return pid;
    }
};

bool ProcessGone(pid_t pid) {
    return SpinUntil([pid] { return kill(pid, 0) != 0; });
}

} // namespace

TEST_F(PHPBridge, PagesGetTheCameraPairsAfterTheirQuery) {
    std::filesystem::copy_file(Path("/echo.php3"), Path("/index.php3"));
    std::filesystem::copy_file(Path("/echo.php3"), Path("/LoGiN.php3"));
    m_handlers->Set("nonce", "77");
    const std::string host = "http://127.0.0.2:" + std::to_string(m_port);
    struct Case {
        std::string path;
        QStringList extra;
        std::string query;
    };
    for (const Case& c : std::vector<Case>{
             {"/?a=1",
              {"-A", "MSIE 6", "--interface", "127.0.0.2"},
              "a=1&SkeyraIP=127.0.0.2&lumivue_md5var=77&md5timeout=600&PHPPort=9123&user-agent=MSIE%206&"
              "SkeyraClient=MSIE"},
             {"/LoGiN.php3",
              {"-H", "User-Agent:"},
              "SkeyraIP=127.0.0.1&lumivue_md5var=77&md5timeout=600&"
              "PHPPort=9123&SkeyraClient=NETSCAPE"},
             {"/echo.php3?b=2",
              {"-A", "Mozilla msie"},
              "b=2&SkeyraIP=127.0.0.1&PHPPort=9123&"
              "user-agent=Mozilla%20msie&SkeyraClient=NETSCAPE"},
         }) {
        const std::string url = c.extra.contains("--interface") ? host + c.path : Url(c.path);
        const ProgramResult result =
            Curl(QStringList{"-i"} + c.extra + QStringList{QString::fromStdString(url)});
        const Reply reply = SplitReply(result.out.toStdString());
        EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK") << c.path;
        EXPECT_EQ(Line(reply, "QUERY"), c.query) << c.path;
    }
    // One nonce per login page, none for another page.
    int issued = 0;
    for (const std::string& call : m_handlers->Calls())
        issued += call.rfind("IssueLoginNonce\t", 0) == 0;
    EXPECT_EQ(issued, 2);
}

TEST_F(PHPBridge, PagesSeeTheirRequestAndOnlyTheirEnvironment) {
    const Reply get = Page("/echo.php3/more/info?x=1");
    EXPECT_EQ(get.Status(), "HTTP/1.1 200 OK");
    // The page's own head (a redirect, its own type) is dropped: a plain 200 text reply.
    EXPECT_EQ(get.Header("Content-type"), "text/html");
    EXPECT_EQ(get.Header("Location"), "<absent>");
    EXPECT_EQ(get.Header("Content-length"), std::to_string(get.body.size()));
    EXPECT_EQ(Line(get, "ENV"), "CONTENT_LENGTH,CONTENT_TYPE,GATEWAY_INTERFACE,PATH_INFO,PATH_TRANSLATED,"
                                "QUERY_STRING,REDIRECT_STATUS,REQUEST_METHOD,SCRIPT_FILENAME");
    EXPECT_EQ(Line(get, "REQUEST_METHOD"), "GET");
    EXPECT_EQ(Line(get, "PATH_INFO"), "/more/info");
    EXPECT_EQ(Line(get, "SCRIPT_FILENAME"), Path("/echo.php3"));
    EXPECT_EQ(Line(get, "PATH_TRANSLATED"), Path("/echo.php3"));
    EXPECT_EQ(Line(get, "CONTENT_TYPE"), "text/html");
    EXPECT_EQ(Line(get, "CONTENT_LENGTH"), "0");
    EXPECT_EQ(Line(get, "BODY"), "");
    EXPECT_EQ(Line(get, "CWD"), std::filesystem::canonical(m_root).string());
    // The output is whole: a zero byte does not cut it.
    EXPECT_NE(get.body.find(std::string("ZERO=a\0b\n", 9)), std::string::npos);

    const Reply post = Page("/echo.php3", {"--data-binary", "one=1&two=2"});
    EXPECT_EQ(Line(post, "REQUEST_METHOD"), "POST");
    EXPECT_EQ(Line(post, "CONTENT_TYPE"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Line(post, "CONTENT_LENGTH"), "11");
    EXPECT_EQ(Line(post, "BODY"), "one=1&two=2");
    EXPECT_EQ(Line(post, "QUERY").rfind("SkeyraIP=127.0.0.1&PHPPort=9123&user-agent=curl%2F", 0), 0u);
}

TEST_F(PHPBridge, OutputsUpToTheLimitAndBodiesReachThePageWhole) {
    for (const std::size_t n : {std::size_t(1000), std::size_t(8388475), CPHPThread::kMaxOutput}) {
        const Reply reply = Page("/size.php3?n=" + std::to_string(n));
        EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK") << n;
        EXPECT_EQ(reply.Header("Content-length"), std::to_string(n));
        EXPECT_EQ(reply.body.size(), n);
        EXPECT_EQ(reply.body.find_first_not_of('s'), std::string::npos) << n;
    }
    const Reply over = Page("/size.php3?n=" + std::to_string(CPHPThread::kMaxOutput + 1));
    EXPECT_EQ(over.Status(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(over.body, "");

    // A zero byte in a body is the page's like any other.
    const std::string body("one=1\0two=2", 11);
    WriteFile(Path("/temp/body.bin"), body);
    const Reply post =
        Page("/echo.php3", {"--data-binary", QString::fromStdString("@" + Path("/temp/body.bin"))});
    EXPECT_EQ(Line(post, "CONTENT_LENGTH"), "11");
    EXPECT_NE(post.body.find("\nBODY=" + body + "\n"), std::string::npos) << post.body;
}

TEST_F(PHPBridge, TheMessageBoardPageRunsOnceWithThePostAndTheBoardsVariables) {
    const MessageBoardServer server{"192.168.1.5", 8080, "/opt/corvanta/"};
    ClearMessageBoardOutput();
    ASSERT_TRUE(RunMessageBoardPage("Hi & bye=1", "ann", "ann@example.org", "a %41 text", "pic.jpg",
                                    Path("/board.php3"), server));
    const std::string out = MessageBoardOutput();
    // The post's fields arrive as they were, whatever they hold.
    EXPECT_NE(out.find("Post=true\nsubject=Hi & bye=1\nuser_name=ann\nemail=ann@example.org\n"
                       "filename=pic.jpg\ntext=a %41 text\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("REQUEST_METHOD=GET\nCONTENT_TYPE=TEXT/HTML\nCONTENT_LENGTH=0\nGATEWAY_INTERFACE=CGI/1.1\n"
                 "HTTP_ACCEPT=image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\n"
                 "URL=/MessageBoard/newdescription.php\nSCRIPT_NAME=PHP/ISAPI\nSERVER_NAME=192.168.1.5\n"
                 "SERVER_PORT=8080\nSERVER_PROTOCOL=HTTP/1.0\nSERVER_SOFTWARE=Skeyra HTTP Server 1.0\n"
                 "HTTPS=off\nAPPL_PHYSICAL_PATH=/opt/corvanta/\nREMOTE_ADDR=\n"),
        std::string::npos)
        << out;
    // What a run writes counts up to a zero byte; the next run adds to it.
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out.compare(out.size() - 5, 5, "END=a"), 0) << out;
    ASSERT_TRUE(RunMessageBoardPage("Hi & bye=1", "ann", "ann@example.org", "a %41 text", "pic.jpg",
                                    Path("/board.php3"), server));
    EXPECT_EQ(MessageBoardOutput(), out + out);
    // Never past the buffer's end.
    ASSERT_TRUE(RunMessageBoardPage("", "", "", "", "fill", Path("/board.php3"), server));
    EXPECT_EQ(MessageBoardOutput().size(), kMessageBoardOutputSize);
    EXPECT_EQ(MessageBoardOutput().back(), 'f');

    // Without the page program: FALSE and nothing written.
    ClearMessageBoardOutput();
    setenv("CORVANTA_PHP_CGI", (m_root + "/no-php-cgi").c_str(), 1);
    EXPECT_FALSE(RunMessageBoardPage("s", "u", "e", "t", "f", Path("/board.php3"), server));
    unsetenv("CORVANTA_PHP_CGI");
    EXPECT_EQ(MessageBoardOutput(), "");

    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"server_port", "8080"},
                                                          {"Content_Length", "0"},
                                                          {"QUERY_STRING", ""},
                                                          {"ALL_HTTP", ""},
                                                          {"PATH_INFO", "/MessageBoard/newdescription.php"},
                                                          {"anything", ""}})
        EXPECT_EQ(MessageBoardGetVariable(name, server), value) << name;
}

TEST_F(PHPBridge, AUserAgentCannotClaimAnotherAddress) {
    // PHP keeps the last of duplicate names: neither a pair inside the agent nor a flood of pairs in
    // the query may displace the address the camera adds.
    std::string flood = "/echo.php3?SkeyraIP=127.0.0.3";
    for (int i = 0; i < 4000; ++i)
        flood += "&v";
    for (const auto& [path, agent] : std::vector<std::pair<std::string, std::string>>{
             {"/echo.php3", "x&SkeyraIP=127.0.0.3"},
             {flood, "curl"},
         }) {
        const Reply reply = Page(path, {"-A", QString::fromStdString(agent)});
        EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK");
        EXPECT_EQ(Line(reply, "SkeyraIP"), "127.0.0.1") << agent;
    }
}

TEST_F(PHPBridge, KindsOfTargets) {
    std::filesystem::copy_file(Path("/echo.php3"), Path("/tool.exe"));
    std::filesystem::copy_file(Path("/echo.php3"), Path("/tool.bat"));
    WriteFile(Path("/lib.dll"), "MZ");
    // Posted to, programs run as pages and libraries are refused.
    EXPECT_EQ(Line(Page("/tool.exe", {"--data-binary", "a=1"}), "REQUEST_METHOD"), "POST");
    EXPECT_EQ(Line(Page("/tool.bat", {"--data-binary", "a=1"}), "REQUEST_METHOD"), "POST");
    EXPECT_EQ(Page("/lib.dll", {"--data-binary", "a=1"}).Status(), "HTTP/1.1 501 Not Implemented");
    // A page that fails runs to its end and shows what it wrote; one that ends by a signal is 500.
    const Reply fatal = Page("/fatal.php3");
    EXPECT_EQ(fatal.Status(), "HTTP/1.1 200 OK");
    EXPECT_NE(fatal.body.find("start "), std::string::npos);
    EXPECT_EQ(Page("/crash.php3").Status(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(Page("/big.php3").Status(), "HTTP/1.1 500 Internal Server Error");
    // A raw zero byte would cut the page's environment: refused, nothing runs.
    RawClient client(m_port);
    std::string reply;
    std::atomic<bool> done{false};
    std::thread talk([&] {
        static const char request[] = "GET /loop.php3?a\0b HTTP/1.0\r\n\r\n";
        client.Send(std::string(request, sizeof request - 1));
        client.ReadAll(reply);
        done = true;
    });
    SpinUntil([&] { return done.load(); });
    talk.join();
    EXPECT_EQ(SplitReply(reply).Status(), "HTTP/1.1 400 Bad Request");
    EXPECT_FALSE(std::filesystem::exists(Path("/loop.pid")));
    EXPECT_EQ(ThePHPBridge().RunCount(), 0);
}

TEST_F(PHPBridge, MissingProgramIsLookedForAgainAndMissingTempFolderRunsNothing) {
    setenv("CORVANTA_PHP_CGI", (m_root + "/no-php-cgi").c_str(), 1);
    const Reply missing = Page("/echo.php3");
    EXPECT_EQ(missing.Status(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(missing.body, "Cannot load php4ts.dll.");
    unsetenv("CORVANTA_PHP_CGI");
    EXPECT_EQ(Page("/echo.php3").Status(), "HTTP/1.1 200 OK");

    std::filesystem::remove_all(Path("/temp"));
    EXPECT_EQ(Page("/loop.php3").Status(), "HTTP/1.1 500 Internal Server Error");
    EXPECT_FALSE(std::filesystem::exists(Path("/loop.pid")));
}

TEST_F(PHPBridge, ARunningPageHasOurOptionsAndOnlyItsEnvironmentAndEndsAtItsLimit) {
    // The limit counts from the start of php-cgi, which alone can take seconds on a loaded machine: a
    // page cut before it could be seen running is run again with a longer limit.
    for (const int limitMs : {2000, 8000, 32000}) {
        SCOPED_TRACE(limitMs);
        std::filesystem::remove(Path("/loop.pid"));
        setenv("CORVANTA_PHP_TIMEOUT_MS", std::to_string(limitMs).c_str(), 1);
        QElapsedTimer asked;
        asked.start();
        QProcess curl;
        curl.start("curl", {"-s", "-i", "--max-time", "100", QString::fromStdString(Url("/loop.php3?q=1"))});
        ASSERT_TRUE(curl.waitForStarted(30000));
        // The page's process, as it tells its id, or the end of the request.
        pid_t pid = 0;
        ASSERT_TRUE(SpinUntil([&] {
            std::istringstream(ReadText(Path("/loop.pid"))) >> pid;
            return pid > 0 || curl.state() == QProcess::NotRunning;
        }));
        const std::string environ = pid > 0 ? ReadText("/proc/" + std::to_string(pid) + "/environ") : "";
        const std::string cmdline = pid > 0 ? ReadText("/proc/" + std::to_string(pid) + "/cmdline") : "";
        // Cut at its limit, never before.
        ASSERT_TRUE(SpinUntil([&] { return curl.state() == QProcess::NotRunning; },
                              std::chrono::milliseconds(limitMs) + 60s));
        EXPECT_GE(asked.elapsed(), limitMs);
        EXPECT_EQ(SplitReply(curl.readAllStandardOutput().toStdString()).Status(),
                  "HTTP/1.1 500 Internal Server Error");
        if (pid > 0)
            EXPECT_TRUE(ProcessGone(pid));
        if (environ.empty() || cmdline.empty())
            continue; // the page was not seen running
        EXPECT_EQ(cmdline.substr(cmdline.find('\0')), std::string("\0-d\0max_input_vars=10000\0", 25));
        std::vector<std::string> names;
        for (std::size_t at = 0; at < environ.size(); at = environ.find('\0', at) + 1)
            names.push_back(environ.substr(at, environ.find('=', at) - at));
        EXPECT_EQ(names, (std::vector<std::string>{"CONTENT_LENGTH", "CONTENT_TYPE", "GATEWAY_INTERFACE",
                                                   "PATH_INFO", "PATH_TRANSLATED", "QUERY_STRING",
                                                   "REDIRECT_STATUS", "REQUEST_METHOD", "SCRIPT_FILENAME"}));
        unsetenv("CORVANTA_PHP_TIMEOUT_MS");
        return;
    }
    unsetenv("CORVANTA_PHP_TIMEOUT_MS");
    ADD_FAILURE() << "no page was seen running before its limit";
}

TEST_F(PHPBridge, TwoPagesAtOnceGetTheirOwnOutput) {
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(std::make_unique<QProcess>());
        clients.back()->start("curl", {"-s", "--max-time", "100",
                                       QString::fromStdString(Url("/echo.php3?n=" + std::to_string(i)))});
        ASSERT_TRUE(clients.back()->waitForStarted(30000));
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(SpinUntil([&] { return clients[i]->state() == QProcess::NotRunning; }));
        Reply reply;
        reply.body = clients[i]->readAllStandardOutput().toStdString();
        EXPECT_EQ(Line(reply, "QUERY").substr(0, 4), "n=" + std::to_string(i) + "&");
    }
}

namespace {

// A stand-in for php-cgi that shows it runs (a file named by its pid in its runs folder) until it is
// let go (Go), and notes every start.
class CHeldPageProgram {
public:
    CHeldPageProgram() {
        std::filesystem::create_directories(m_runs);
        std::ofstream(m_program) << "#!/bin/sh\necho $$ >> " << m_started << "\n: > " << m_runs
                                 << "/$$\nwhile [ ! -e " << m_runs
                                 << "/go ]; do /bin/sleep 0.05; done\n/bin/rm " << m_runs
                                 << "/$$\nprintf 'Content-type: text/html\\r\\n\\r\\ndone'\n";
        std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
        setenv("CORVANTA_PHP_CGI", m_program.c_str(), 1);
    }
    ~CHeldPageProgram() { unsetenv("CORVANTA_PHP_CGI"); }
    // Pages that run now.
    int Running() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_runs))
            n += entry.path().filename() != "go";
        return n;
    }
    // Pages that were started.
    int Started() const {
        std::ifstream in(m_started);
        return static_cast<int>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
    void Go() { std::ofstream(m_runs + "/go"); }
    void Hold() { std::filesystem::remove(m_runs + "/go"); }

private:
    const std::string m_runs = corvanta::test::DataRoot() + "/runs";
    const std::string m_started = corvanta::test::DataRoot() + "/started.log";
    const std::string m_program = corvanta::test::DataRoot() + "/held-page";
};

// The held page asked for at once from four addresses; each future gives the raw reply.
std::vector<std::future<std::string>> AskPages(int port, int count) {
    std::vector<std::future<std::string>> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back(std::async(std::launch::async, [port, i] {
            RawClient client(port, 0, "127.0.0." + std::to_string(2 + i % 4));
            std::string out;
            client.Send("GET /held.php3 HTTP/1.0\r\n\r\n");
            client.ReadAll(out);
            return out;
        }));
    return pages;
}

// The status line and body of each reply, sorted.
std::vector<std::string> Replies(std::vector<std::future<std::string>>& pages) {
    std::vector<std::string> got;
    for (auto& page : pages) {
        EXPECT_TRUE(SpinUntil([&] { return page.wait_for(0s) == std::future_status::ready; }, 120s));
        const Reply reply = SplitReply(page.get());
        got.push_back(reply.Status() + " " + reply.body);
    }
    std::sort(got.begin(), got.end());
    return got;
}

} // namespace

TEST_F(PHPBridge, PagesBeyondTheBoundWaitTheirTurnAndNotForever) {
    CHeldPageProgram program;
    WriteFile(Path("/held.php3"), "");
    // Descriptors for two page runs at once.
    LoweredDescriptorLimit limit(256);
    ASSERT_TRUE(limit.Ok());
    std::vector<std::future<std::string>> pages = AskPages(m_port, 6);
    ASSERT_TRUE(SpinUntil([&] { return program.Running() == 2; }));
    SpinFor(1s);
    EXPECT_EQ(program.Running(), 2);
    program.Go();
    EXPECT_EQ(Replies(pages), std::vector<std::string>(6, "HTTP/1.1 200 OK done"));

    // A page that waited past its bound is answered busy when its turn comes.
    program.Hold();
    pages = AskPages(m_port, 3);
    ASSERT_TRUE(SpinUntil([&] { return program.Running() == 2 && CRequestSocket::LiveCount() == 3; }));
    SpinFor(500ms); // the third request waits its turn
    m_clock.Advance(CPHPBridge::kMaxWaitMs);
    program.Go();
    EXPECT_EQ(Replies(pages), (std::vector<std::string>{"HTTP/1.1 200 OK done", "HTTP/1.1 200 OK done",
                                                        "HTTP/1.1 503 Service Unavailable "}));
}

TEST_F(PHPBridge, APageWaitingItsTurnIsAnsweredBusyAfterItsWaitWhileTheRunsGoOn) {
    CHeldPageProgram program;
    WriteFile(Path("/held.php3"), "");
    LoweredDescriptorLimit limit(256); // two page runs at once
    ASSERT_TRUE(limit.Ok());
    std::vector<std::future<std::string>> running = AskPages(m_port, 2);
    ASSERT_TRUE(SpinUntil([&] { return program.Running() == 2; }));
    std::vector<std::future<std::string>> waiting = AskPages(m_port, 1);
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 3; }));
    SpinFor(500ms); // the third request waits its turn
    m_clock.Advance(CPHPBridge::kMaxWaitMs - 1000);
    SpinFor(600ms);
    EXPECT_EQ(waiting[0].wait_for(0s), std::future_status::timeout) << "answered before its wait";
    // Its wait ends on the clock, though no run ends or begins.
    bool answered = false;
    for (int second = 0; second < 300 && !answered; ++second) {
        m_clock.Advance(1000);
        answered = SpinUntil([&] { return waiting[0].wait_for(0s) == std::future_status::ready; }, 400ms);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(ThePHPBridge().RunCount(), 2) << "answered only once the runs ended";
    EXPECT_EQ(Replies(waiting), std::vector<std::string>{"HTTP/1.1 503 Service Unavailable "});
    program.Go();
    EXPECT_EQ(Replies(running), std::vector<std::string>(2, "HTTP/1.1 200 OK done"));
}

TEST_F(PHPBridge, AQueuedPageWhoseClientLeftIsNeverRunAndARunningOneKeepsItsLimit) {
    CHeldPageProgram program;
    WriteFile(Path("/held.php3"), "");
    LoweredDescriptorLimit limit(256); // two page runs at once
    ASSERT_TRUE(limit.Ok());
    auto pagesAsked = [this] {
        return std::count_if(m_handlers->Calls().begin(), m_handlers->Calls().end(),
                             [](const std::string& call) { return call.rfind("StartScript\t", 0) == 0; });
    };
    int started = 0;
    // A client leaves by a reset, by closing, or by ending its side only (a half-close: it still
    // reads, but the server cannot tell it from a close).
    for (const std::string how : {"reset", "close", "half-close"}) {
        SCOPED_TRACE(how);
        program.Hold();
        // Clients that ask for the page, then leave; the half-closed ones are kept.
        std::vector<std::unique_ptr<RawClient>> left;
        auto leave = [&](int count) {
            for (int i = 0; i < count; ++i) {
                auto client =
                    std::make_unique<RawClient>(m_port, 0, "127.0.0." + std::to_string(10 + left.size()));
                const auto asked = pagesAsked();
                client->Send("GET /held.php3 HTTP/1.0\r\n\r\n");
                ASSERT_TRUE(SpinUntil([&] { return pagesAsked() > asked; }));
                if (how == "reset")
                    client->Reset();
                else if (how == "close")
                    client.reset();
                else
                    client->ShutdownWrite();
                left.push_back(std::move(client));
            }
        };
        // One page runs for a client that stays, one for a client that leaves; three more wait, and
        // their clients leave.
        std::vector<std::future<std::string>> staying = AskPages(m_port, 1);
        ASSERT_TRUE(SpinUntil([&] { return program.Running() == 1; }));
        leave(1);
        ASSERT_TRUE(SpinUntil([&] { return program.Running() == 2; }));
        leave(3);
        // The waiting pages' connections end; a running page's ends with a reset only.
        const int live = how == "reset" ? 1 : 2;
        EXPECT_TRUE(SpinUntil([&] { return CRequestSocket::LiveCount() == live; }))
            << "connections of clients that left";
        EXPECT_EQ(program.Running(), 2); // the run whose client left runs on to its end
        std::vector<std::future<std::string>> halfClosed;
        if (how == "half-close") // it still gets its page's reply
            halfClosed.push_back(std::async(std::launch::async, [&left] {
                std::string out;
                left[0]->ReadAll(out);
                return out;
            }));
        program.Go();
        EXPECT_EQ(Replies(staying), std::vector<std::string>{"HTTP/1.1 200 OK done"});
        EXPECT_EQ(Replies(halfClosed), std::vector<std::string>(halfClosed.size(), "HTTP/1.1 200 OK done"));
        ASSERT_TRUE(SpinUntil([] { return ThePHPBridge().RunCount() == 0; }));
        started += 2;
        EXPECT_EQ(program.Started(), started);
        left.clear();
        ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 0; }));
    }
}

TEST_F(PHPBridge, APageWhoseClientLeftWithItsRequestIsNeverRun) {
    CHeldPageProgram program;
    WriteFile(Path("/held.php3"), "");
    auto pagesAsked = [this] {
        return std::count_if(m_handlers->Calls().begin(), m_handlers->Calls().end(),
                             [](const std::string& call) { return call.rfind("StartScript\t", 0) == 0; });
    };
    // The request and the client's end come together, as those of a late connection of a flood
    // whose client has long gone (the server reads nothing while this thread sends): no page starts
    // for it, neither at once with a run free nor when its turn comes before its connection has
    // read the end (here: the limit is raised, so more may run, as soon as its request was read).
    struct Case {
        const char* how;
        bool runFree;
    };
    int started = 0;
    for (const Case& c :
         std::vector<Case>{{"close", true}, {"half-close", true}, {"close", false}, {"half-close", false}}) {
        SCOPED_TRACE(std::string(c.how) + (c.runFree ? ", a run free" : ", at its turn"));
        program.Hold();
        auto limit = std::make_unique<LoweredDescriptorLimit>(256); // two page runs at once
        ASSERT_TRUE(limit->Ok());
        std::vector<std::future<std::string>> running;
        if (!c.runFree) {
            running = AskPages(m_port, 2);
            ASSERT_TRUE(SpinUntil([&] { return program.Running() == 2; }));
            started += 2;
        }
        const auto asked = pagesAsked();
        auto client = std::make_unique<RawClient>(m_port);
        ASSERT_TRUE(client->Send("GET /held.php3 HTTP/1.0\r\n\r\n"));
        if (std::string(c.how) == "close")
            client.reset();
        else
            client->ShutdownWrite();
        if (c.runFree) {
            ASSERT_TRUE(SpinUntil([&] { return pagesAsked() > asked; }));
        } else {
            // One turn of the loop at a time, so that the turn comes right after the request.
            QElapsedTimer waited;
            waited.start();
            while (pagesAsked() == asked && waited.elapsed() < 60000)
                QCoreApplication::processEvents();
            ASSERT_GT(pagesAsked(), asked);
            limit.reset();
            ThePHPBridge().TakeTurns();
        }
        EXPECT_TRUE(SpinUntil([&] {
            return CRequestSocket::LiveCount() == static_cast<int>(running.size());
        })) << "the connection of a client that left";
        program.Go();
        EXPECT_EQ(Replies(running), std::vector<std::string>(running.size(), "HTTP/1.1 200 OK done"));
        ASSERT_TRUE(SpinUntil([] { return ThePHPBridge().RunCount() == 0; }));
        EXPECT_EQ(program.Started(), started);
    }
    // A client that stays gets its page.
    EXPECT_EQ(Page("/held.php3").body, "done");
}

TEST_F(PHPBridge, AFloodOfPagesFromManyAddressesLeavesAnotherClientServed) {
    CHeldPageProgram program;
    WriteFile(Path("/held.php3"), "");
    WriteFile(Path("/a.txt"), "hello");
    // Descriptors for a few connections and two page runs; far more pages asked for.
    LoweredDescriptorLimit limit(128);
    ASSERT_TRUE(limit.Ok());
    ASSERT_TRUE(m_doc->StartListening()); // the bounds of the limit now
    const std::vector<std::string> flood = FloodAddresses(5);
    FloodProcess pages(m_port, flood, CRequestSocket::kMaxPerAddress, "GET /held.php3 HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(pages.WaitConnected());
    ASSERT_TRUE(SpinUntil([&] { return program.Running() == 2; }));
    // The pages beyond those the runs serve soon were answered busy at once: their connections end
    // with their lingering close, and then, well before a waiting page's wait is over, a client of
    // another address gets its reply.
    m_clock.Advance(CRequestSocket::kDrainMs);
    ASSERT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() < CRequestSocket::MaxConnections(); }));
    std::future<std::string> fetch = std::async(std::launch::async, [this] {
        RawClient client(m_port, 0, "127.0.0.200");
        std::string out;
        client.Send("GET /a.txt HTTP/1.0\r\n\r\n");
        client.ReadAll(out);
        return out;
    });
    ASSERT_TRUE(SpinUntil([&] { return fetch.wait_for(0s) == std::future_status::ready; }, 120s));
    const std::string body = SplitReply(fetch.get()).body;
    EXPECT_EQ(body, "hello");
    EXPECT_EQ(program.Running(), 2);
    program.Go();
}

TEST_F(PHPBridge, ShutdownEndsRunningPagesAndClosesTheirConnections) {
    QProcess curl;
    curl.start("curl", {"-s", "-i", "--max-time", "100", QString::fromStdString(Url("/loop.php3"))});
    ASSERT_TRUE(curl.waitForStarted(30000));
    const pid_t pid = LoopPid();
    ASSERT_GT(pid, 0);
    ThePHPBridge().Shutdown([](std::uint64_t id) {
        if (CRequestSocket* socket = CRequestSocket::FromId(id))
            socket->Release();
    });
    EXPECT_EQ(ThePHPBridge().RunCount(), 0);
    EXPECT_NE(kill(pid, 0), 0);
    ASSERT_TRUE(SpinUntil([&] { return curl.state() == QProcess::NotRunning; }));
    EXPECT_EQ(curl.readAllStandardOutput().toStdString(), "");
    // No page starts after the shutdown.
    EXPECT_EQ(Page("/echo.php3").Status(), "HTTP/1.1 500 Internal Server Error");
}

namespace {

// Answers GG with whether the connection counted as the console's.
class CVerdictHandlers : public CPHPCommandHandlers {
public:
    int PHPGetGroup(const std::string& user, const std::string&, BOOL consoleChannel,
                    std::string& group) override {
        group = user + (consoleChannel ? "-console" : "-page");
        return 0;
    }
    // The console's login: only a connection proven to be the console's may log in as "console".
    int PHPLogin(std::string& user, const std::string&, const std::string&, const std::string& group,
                 BOOL consoleChannel, std::string& session, std::string&) override {
        session = "1";
        return group == "console" && consoleChannel && !user.empty() ? 2 : -2;
    }
};

} // namespace

TEST_F(PHPBridge, APageRunForAStrangerNeverCountsAsTheConsole) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a browser as another user";
    CPHPSocketDoc commands(0, std::make_shared<CVerdictHandlers>());
    ASSERT_TRUE(commands.StartListening());
    m_handlers->Set("phpport", std::to_string(commands.GetPort()));
    const std::string url = Url("/gg.php3?user=ann");
    EXPECT_EQ(Page("/gg.php3?user=ann").body, "Group=ann-console\n");
    const ProgramResult stranger =
        RunServing("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "curl", "-s",
                                        "--max-time", "100", QString::fromStdString(url)});
    EXPECT_EQ(stranger.out.toStdString(), "Group=ann-page\n");
}

TEST_F(PHPBridge, APageRunForACrossSiteRequestNeverCountsAsTheConsole) {
    // The camera's own user asks for the pages, so only the request's own marks tell a page of
    // another site apart.
    CPHPSocketDoc commands(0, std::make_shared<CVerdictHandlers>());
    ASSERT_TRUE(commands.StartListening());
    m_handlers->Set("phpport", std::to_string(commands.GetPort()));
    const QString own = QString::fromStdString("http://127.0.0.1:" + std::to_string(m_port));
    struct Case {
        const char* name;
        QStringList extra;
        bool console;
    };
    for (const Case& c : std::vector<Case>{
             {"plain", {}, true},
             {"same origin", {"-H", "Origin: " + own, "-H", "Sec-Fetch-Site: same-origin"}, true},
             {"foreign origin", {"-H", "Origin: http://evil.example"}, false},
             {"cross-site fetch", {"-H", "Sec-Fetch-Site: cross-site"}, false},
             {"foreign host", {"-H", "Host: evil.example"}, false},
             {"plain after refused runs", {}, true},
         }) {
        EXPECT_EQ(Page("/gg.php3?user=ann", c.extra).body,
                  c.console ? "Group=ann-console\n" : "Group=ann-page\n")
            << c.name;
        EXPECT_EQ(Page("/login.php3?user=ann&password=pw&group=console", c.extra).body,
                  c.console ? "&userID=ann&session=1&Succ=TRUE&Group=remotecontrol&\n" : "Succ=ErrPass\n")
            << c.name;
    }
}
