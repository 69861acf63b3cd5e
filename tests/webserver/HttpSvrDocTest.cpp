// Listening: one socket per document, IPv4 any address only, a port taken elsewhere; and the
// httpsvr-host fixture serving in a process of its own.

#include "tests/webserver/WebServerTestSupport.h"

#include "common/SkeyraLog.h"
#include "tests/support/TestSupport.h"
#include "webserver/RequestSocket.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <fstream>
#include <iterator>

namespace {

using namespace webtest;

// The listening sockets on the port as `ss` shows them ("0.0.0.0:9000", "[::]:9000" ...).
std::vector<std::string> Listeners(int port) {
    ProgramResult ss = RunServing("ss", {"-Hltn", QString("sport = :%1").arg(port)});
    std::vector<std::string> found;
    for (const QString& line : QString::fromUtf8(ss.out).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (fields.size() >= 4)
            found.push_back(fields[3].toStdString());
    }
    return found;
}

class HttpSvrDoc : public ServerTest {};

TEST_F(HttpSvrDoc, ListensOnceOnTheIPv4AnyAddress) {
    EXPECT_FALSE(m_doc->GetHostName().empty());
    ASSERT_TRUE(m_doc->StartListening()); // again: the first socket is closed first
    EXPECT_EQ(m_doc->GetPort(), m_port);
    EXPECT_EQ(Listeners(m_port), std::vector<std::string>{"0.0.0.0:" + std::to_string(m_port)});
    WriteFile(Path("/a.txt"), "a");
    EXPECT_EQ(SplitReply(Fetch("/a.txt")).body, "a");
    m_doc->StopListening();
    m_doc->StopListening(); // harmless
    EXPECT_TRUE(Listeners(m_port).empty());
    EXPECT_NE(Curl({QString::fromStdString(Url("/a.txt"))}).exitCode, 0);
}

TEST_F(HttpSvrDoc, PortTakenByAnotherProcess) {
    corvanta::test::ChildProcess host;
    ASSERT_TRUE(host.Start({corvanta::test::HelperPath("httpsvr-host"), "--port", "0", "--root", m_root}));
    auto line = host.ReadLine(std::chrono::seconds(30));
    ASSERT_TRUE(line && line->rfind("listening ", 0) == 0) << line.value_or("<none>");
    const int taken = std::stoi(line->substr(10));
    CHttpSvrDoc doc(taken, m_settings, m_handlers);
    EXPECT_FALSE(doc.StartListening());
    EXPECT_FALSE(doc.IsListening());
    doc.StopListening();
    EXPECT_EQ(Listeners(taken).size(), 1u);
}

TEST_F(HttpSvrDoc, HostServesFilesAndScriptedHandlers) {
    WriteFile(Path("/a.txt"), "from the host");
    corvanta::test::ChildProcess host;
    ASSERT_TRUE(host.Start({corvanta::test::HelperPath("httpsvr-host"), "--port", "0", "--root", m_root,
                            "--set", "control=SUCC=TRUE&XPos=1&YPos=2"}));
    auto line = host.ReadLine(std::chrono::seconds(30));
    ASSERT_TRUE(line && line->rfind("listening ", 0) == 0) << line.value_or("<none>");
    const std::string base = "http://127.0.0.1:" + line->substr(10);
    ProgramResult file = Curl({QString::fromStdString(base + "/a.txt")});
    EXPECT_EQ(file.out.toStdString(), "from the host");
    ProgramResult control = Curl({QString::fromStdString(base + "/x.skeyracontrol?go")});
    EXPECT_EQ(
        control.out.toStdString(),
        "<script language='JavaScript'>\nResponseMoveRequest('TRUE','1','2','') ;\n\t\t\t\t\t</script>\n");
    EXPECT_EQ(host.ReadLine(std::chrono::seconds(30)).value_or(""),
              "call\tHandleControlRequest\t127.0.0.1\tgo");
    ASSERT_TRUE(host.WriteLine("delete"));
    EXPECT_EQ(host.ReadLine(std::chrono::seconds(30)).value_or(""), "deleted");
    EXPECT_NE(Curl({QString::fromStdString(base + "/a.txt")}).exitCode, 0);
    ASSERT_TRUE(host.WriteLine("quit"));
    EXPECT_EQ(host.Wait(std::chrono::seconds(30)).value_or(-1), 0);
}

// A system that cannot send a file straight from it (a file system without splice) or that refuses
// the bound on what a connection holds unsent: the host serves whole files all the same, and says
// in the program log that it serves without the bound.
TEST_F(HttpSvrDoc, ServesWholeFilesWhereTheSystemRefusesSendfileOrTheUnsentBound) {
    std::string bytes(1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    WriteFile(Path("/big.bin"), bytes);
    const std::string said = "The web server serves without its bound on what a connection holds unsent";
    for (const std::string refused : {"sendfile=EINVAL", "sendfile=ENOSYS", "notsent-lowat"}) {
        SCOPED_TRACE(refused);
        corvanta::test::ChildProcess host;
        ASSERT_TRUE(host.Start({corvanta::test::HelperPath("httpsvr-host"), "--port", "0", "--root", m_root,
                                "--refuse", refused}));
        auto line = host.ReadLine(std::chrono::seconds(30));
        ASSERT_TRUE(line && line->rfind("listening ", 0) == 0) << line.value_or("<none>");
        const ProgramResult file =
            Curl({QString::fromStdString("http://127.0.0.1:" + line->substr(10) + "/big.bin")});
        EXPECT_EQ(file.exitCode, 0);
        EXPECT_TRUE(file.out.toStdString() == bytes) << file.out.size() << " bytes";
        ASSERT_TRUE(host.WriteLine("quit"));
        EXPECT_EQ(host.Wait(std::chrono::seconds(30)).value_or(-1), 0);
        CSkeyraLog log;
        std::ifstream in(log.GetPath(), std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(logged.find(said) != std::string::npos, refused == "notsent-lowat") << logged;
    }
}

// Connections still open when the program ends go with it, after their server stopped and went:
// one that sent nothing, one in the middle of its head and one whose page still runs. With the
// sanitizers the host's leak check at exit fails its end when one is left behind.
TEST_F(HttpSvrDoc, ConnectionsOpenWhenTheProgramEndsAreFreedWithIt) {
    WriteFile(Path("/held.php3"), "<?php ?>");
    corvanta::test::ChildProcess host;
    ASSERT_TRUE(host.Start(
        {corvanta::test::HelperPath("httpsvr-host"), "--port", "0", "--root", m_root, "--set", "page=hold"}));
    auto line = host.ReadLine(std::chrono::seconds(30));
    ASSERT_TRUE(line && line->rfind("listening ", 0) == 0) << line.value_or("<none>");
    const int port = std::stoi(line->substr(10));
    // The host's answer to a command (its call lines passed over); empty when none came.
    auto ask = [&](const std::string& command, const std::string& answer) {
        if (!host.WriteLine(command))
            return std::string();
        while (auto said = host.ReadLine(std::chrono::seconds(30)))
            if (said->rfind(answer, 0) == 0)
                return *said;
        return std::string();
    };

    RawClient silent(port), partial(port), page(port);
    ASSERT_TRUE(silent.Connected() && partial.Connected() && page.Connected());
    ASSERT_TRUE(partial.Send("GET /a.txt HTTP/1.0\r\nHost: x"));
    ASSERT_TRUE(page.Send("GET /held.php3 HTTP/1.0\r\n\r\n"));
    // Each answer is a round trip through the host's loop, which accepts in between; 30 s at most.
    QElapsedTimer waited;
    waited.start();
    std::string live;
    while ((live = ask("live", "live ")) != "live 3" && !live.empty() && waited.elapsed() < 30000) {
    }
    ASSERT_EQ(live, "live 3");
    EXPECT_EQ(ask("stop", "stopped"), "stopped");
    EXPECT_EQ(ask("delete", "deleted"), "deleted");
    ASSERT_TRUE(host.WriteLine("quit"));
    EXPECT_EQ(host.Wait(std::chrono::seconds(60)).value_or(-1), 0);
}

} // namespace
