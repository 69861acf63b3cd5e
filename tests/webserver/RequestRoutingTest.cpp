// The special routes with scripted handlers, the methods, and a browser running the control reply.

#include "tests/webserver/WebServerTestSupport.h"

#include "common/SkeyraLog.h"
#include "tests/support/TestSupport.h"
#include "webserver/ConnectionCheck.h"
#include "webserver/PHPCommandHandlers.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"

#include <QFile>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace {

using namespace webtest;

class RequestRouting : public ServerTest {
protected:
    // -g turns off curl's URL globbing, so brackets and braces in a query are sent exactly as
    // written.
    std::string Get(const std::string& path) { return Fetch(path, {"-g"}); }
};

// The exact three lines that every script-style reply must carry straight after its Date line.
const char* const kNoCache = "Expires: Mon, 26 Jul 1997 05:00:00 GMT\r\n"
                             "Cache-Control: no-store, no-cache, must-revalidate\r\n"
                             "Pragma: no-cache\r\n";

// Chromium's arguments to load url headless and print its DOM.
QStringList Browsing(const std::string& url) {
    // Converts the shared argument list into the QStringList form that RunServing takes.
    QStringList arguments;
    for (const std::string& argument : corvanta::test::HeadlessBrowserArguments(url))
        arguments << QString::fromStdString(argument);
    return arguments;
}

// The lines of the program log, without their line ends.
std::vector<std::string> LogLines() {
    // The log is reopened and read whole on each call, so comparing line counts before and after a
    // request shows whether exactly one line was added.
    std::ifstream log(CSkeyraLog().GetPath());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(log, line)) {
        // A trailing CR is dropped so that lines ending in CR LF compare equal to the expected
        // text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The script head: status, server, date, the no-cache lines; nothing else.
void ExpectScriptHead(const Reply& reply) {
    const std::string& h = reply.head;
    EXPECT_EQ(h.find("HTTP/1.1 200 OK\r\nServer: PellixHTTP1.0\r\nDate: "), 0u) << h;
    // The status line is 17 bytes with its CR LF and "Server: PellixHTTP1.0" is 23, so Date starts
    // at offset 40; the first CR LF found from there ends the Date line.
    const std::size_t dateEnd = h.find("\r\n", 40);
    ASSERT_NE(dateEnd, std::string::npos);
    EXPECT_EQ(h.substr(dateEnd + 2, std::strlen(kNoCache)), kNoCache) << h;
    // The head ends with a 29-character date (with a four-digit year) and its CR LF, so stepping
    // back 2 + 29 + 15 from the end must land on the 15-character "Last-modified: ".
    EXPECT_EQ(h.substr(h.size() - 2 - 29 - 15, 15), "Last-modified: ") << h;
    EXPECT_EQ(reply.Header("Content-type"), "<absent>");
    EXPECT_EQ(reply.Header("Content-length"), "<absent>");
}

TEST_F(RequestRouting, MethodsOtherThanGetHeadAndPostWithABodyGet501) {
    WriteFile(Path("/a.txt"), "a");
    struct Case {
        QStringList args;
        std::string status;
    };
    // PUT, OPTIONS and DELETE get 501, and so do a GET with a body and a POST without one. A POST
    // with a body to a plain file gets 400. The method "get" is accepted in lowercase.
    for (const Case& c : std::vector<Case>{
             {{"-X", "PUT", "--data", "x"}, "501 Not Implemented"},
             {{"-X", "OPTIONS"}, "501 Not Implemented"},
             {{"-X", "DELETE"}, "501 Not Implemented"},
             {{"-X", "GET", "--data", "12345"}, "501 Not Implemented"},
             {{"-X", "POST"}, "501 Not Implemented"},
             {{"--data", "x=1"}, "400 Bad Request"}, // a POST to a file that is no page
             {{"-X", "get"}, "200 OK"},
         }) {
        const Reply reply = SplitReply(Fetch("/a.txt", c.args));
        EXPECT_EQ(reply.Status(), "HTTP/1.1 " + c.status) << c.args.join(' ').toStdString();
    }
    // A POST to a missing page gets one 404.
    const std::string missing = Fetch("/missing.php3", {"--data", "x=1"});
    EXPECT_EQ(SplitReply(missing).Status(), "HTTP/1.1 404 Not Found");
    // Searching for a second "HTTP/1.1" past the first status line must find nothing, proving a
    // single reply was sent; the check below shows no handler was called.
    EXPECT_EQ(missing.find("HTTP/1.1", 5), std::string::npos);
    EXPECT_TRUE(m_handlers->Calls().empty());
}

TEST_F(RequestRouting, ImageScriptReply) {
    // Each field of the handler's reply fills one argument of the generated call, and the message
    // board value "77" becomes its last argument.
    m_handlers->Set("image", "SUCC=TRUE&Filename=cam1test.jpeg&XPos=1&YPos=2&ConsoleSize=Small&UserID=bob&"
                             "Group=guest&OnlineUsers=3&ZPos=4");
    m_handlers->Set("msgboard", "77");
    // WhereIsTheFunctions=parent becomes the "parent." prefix of the call, and this first image
    // request by GET carries count=1.
    const Reply first = SplitReply(Get("/cam.skeyraimage?WhereIsTheFunctions=parent&userID=bob"));
    ExpectScriptHead(first);
    EXPECT_EQ(first.body, "<script language='JavaScript'>\n\t\t\t\tparent.ResponseImageRequest('TRUE','bob', "
                          "'guest', '1','2', '3', '4','/temp/cam1test.jpeg.jpg?count=1','Small','','77') ;\n"
                          "\t\t\t\t</script>\n");
    ASSERT_EQ(m_handlers->Calls().size(), 1u);
    EXPECT_EQ(m_handlers->Calls()[0], "HandleImageRequest\t127.0.0.1\tWhereIsTheFunctions=parent&userID=bob");

    // Counters per method; a prefix that is no name is left out; outside values stay inside their quotes.
    m_handlers->Set("image", "SUCC=ILLEGAL&Filename=x/Remote/y&UserID='</script><script>alert(1)//");
    // The upper-case name with an extra .skeyracontrol still reaches the image reply. The prefix
    // "alert(1);x" is not a name, so it is dropped and the call is bare. ILLEGAL empties the user
    // fields and adds the log-in text. A Filename containing /Remote/ gets only ".jpg" appended,
    // with no /temp path.
    const Reply second = SplitReply(Get("/CAM.SKEYRAIMAGE.skeyracontrol?WhereIsTheFunctions=alert(1);x"));
    EXPECT_EQ(second.body,
              "<script language='JavaScript'>\n\t\t\t\tResponseImageRequest('ILLEGAL','\\'\\x3C/"
              "script>\\x3Cscript>alert(1)//', '', '','', '', '','x/Remote/y.jpg?count=2','','You "
              "need to log in again','77') ;\n\t\t\t\t</script>\n");
    // A POST takes its parameters from the body. It has its own counter, so it starts again at
    // count=1.
    const Reply post = SplitReply(Fetch("/cam.skeyraimage", {"--data", "WhereIsTheFunctions=top.frames"}));
    ExpectScriptHead(post);
    EXPECT_NE(post.body.find("top.frames.ResponseImageRequest("), std::string::npos) << post.body;
    EXPECT_NE(post.body.find("?count=1'"), std::string::npos) << post.body;
    EXPECT_EQ(m_handlers->Calls().back(), "HandleImageRequest\t127.0.0.1\tWhereIsTheFunctions=top.frames");
}

TEST_F(RequestRouting, ControlScriptReply) {
    struct Case {
        std::string handlerReply, script;
    };
    // TRUE sends four values and an empty fifth argument. FALSE sends X and Y, then Reason in
    // place of Z. An empty handler reply gives four empty arguments.
    for (const Case& c : std::vector<Case>{
             {"SUCC=TRUE&XPos=10&YPos=20&ZPos=30", "parent.ResponseMoveRequest('TRUE','10','20','30', '') ;"},
             {"SUCC=FALSE&XPos=10&YPos=20&ZPos=&Reason=Head busy",
              "parent.ResponseMoveRequest('FALSE','10','20','Head busy') ;"},
             {"", "parent.ResponseMoveRequest('','','','') ;"},
         }) {
        m_handlers->Set("control", c.handlerReply);
        const Reply reply = SplitReply(Get("/x.skeyracontrol?WhereIsTheFunctions=parent&move=1"));
        ExpectScriptHead(reply);
        // The control script closes with five tabs before </script>, where the image script uses
        // four.
        EXPECT_EQ(reply.body, "<script language='JavaScript'>\n" + c.script + "\n\t\t\t\t\t</script>\n");
    }
    // Without WhereIsTheFunctions the call has no prefix, and the handler is passed the POST body
    // as its query.
    const Reply post = SplitReply(Fetch("/x.skeyracontrol", {"--data", "move=1"}));
    EXPECT_NE(post.body.find("<script language='JavaScript'>\nResponseMoveRequest("), std::string::npos);
    EXPECT_EQ(m_handlers->Calls().back(), "HandleControlRequest\t127.0.0.1\tmove=1");
}

TEST_F(RequestRouting, ArchivedAndAppletFrames) {
    const std::string frame = "\xFF\xD8 jpeg bytes \xFF\xD9";
    // The frame file lies outside the web root; the handler returns its full path and the server
    // sends that file's bytes.
    WriteFile(Path("/../frame.jpg"), frame);
    m_handlers->Set("frame", corvanta::test::DataRoot() + "/frame.jpg");

    // The frame name "000005123" is read from its first six characters, "000005", which gives 5.
    // The userID and session from the query pass through as the last fields.
    const Reply archived = SplitReply(Get("/Surveillance/20090305_12/000005123.jpg?userID=root&session=7"));
    EXPECT_EQ(archived.Status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(archived.Header("Content-type"), "<absent>");
    EXPECT_EQ(archived.Header("Content-length"), std::to_string(frame.size()));
    EXPECT_EQ(archived.body, frame);
    EXPECT_EQ(m_handlers->Calls().back(), "HTTPSurveillanceImage\t20090305_12\t5\troot\t127.0.0.1\t7");
    // The number is the first six characters read as a signed number.
    Get("/surveillance/20090305_12/5.jpg");
    EXPECT_EQ(m_handlers->Calls().back(), "HTTPSurveillanceImage\t20090305_12\t5\t\t127.0.0.1\t");
    Get("/surveillance/20090305_12/-3.jpg");
    EXPECT_EQ(m_handlers->Calls().back(), "HTTPSurveillanceImage\t20090305_12\t-3\t\t127.0.0.1\t");
    // A frame past the old fixed buffer of 131072 bytes arrives whole.
    const std::string large(300 * 1024, 'j');
    WriteFile(Path("/../large.jpg"), large);
    m_handlers->Set("frame", corvanta::test::DataRoot() + "/large.jpg");
    EXPECT_EQ(SplitReply(Get("/surveillance/20090305_12/1.jpg")).body, large);
    // The handler's "refuse" reply turns into 403.
    m_handlers->Set("frame", "refuse");
    EXPECT_EQ(SplitReply(Get("/surveillance/20090305_12/1.jpg")).Status(), "HTTP/1.1 403 Forbidden");
    m_handlers->Set("frame", corvanta::test::DataRoot() + "/frame.jpg");

    // Only an hour folder reaches the archive.
    const std::size_t calls = m_handlers->Calls().size();
    // A folder containing encoded slashes, and a folder without the underscore, are both turned
    // away before any handler call: the reply has length 0 and an empty body.
    for (const char* path : {"/surveillance/..%2F..%2Fetc/1.jpg", "/surveillance/2009030512/1.jpg"}) {
        const Reply refused = SplitReply(Get(path));
        EXPECT_EQ(refused.Header("Content-length"), "0") << path;
        EXPECT_EQ(refused.body, "") << path;
    }
    EXPECT_EQ(m_handlers->Calls().size(), calls);
    // With "/image/" the later routes apply.
    EXPECT_EQ(SplitReply(Get("/image/surveillance/x.jpg")).Status(), "HTTP/1.1 404 Not Found");

    // The applet frame comes with the script head rather than a file head. Only ver=3.0 is passed
    // as "3.0"; any other value, including 3.01, is passed as "other". The path is matched without
    // regard to case.
    const Reply v30 = SplitReply(Get("/image/video/skeyravideo/appletvideo.jpg?userID=u&session=s&ver=3.0"));
    ExpectScriptHead(v30);
    EXPECT_EQ(v30.body, frame);
    EXPECT_EQ(m_handlers->Calls().back(), "HTTPAppletFrame\tu\t127.0.0.1\ts\t3.0");
    Get("/Image/Video/SkeyraVideo/AppletVideo.jpg?userID=u&session=s&ver=3.01");
    EXPECT_EQ(m_handlers->Calls().back(), "HTTPAppletFrame\tu\t127.0.0.1\ts\tother");
    // An empty frame path still gives the script head, but with an empty body.
    m_handlers->Set("frame", "");
    const Reply none = SplitReply(Get("/image/video/skeyravideo/appletvideo.jpg?ver=3.0"));
    ExpectScriptHead(none);
    EXPECT_EQ(none.body, "");
}

TEST_F(RequestRouting, TextRoutes) {
    m_handlers->Set("status", "Talk=0&");
    m_handlers->Set("viewpoints", "Home&Door&");
    // The nonce does not fit in 32 bits, and the expected reply shows it sent as -1.
    m_handlers->Set("nonce", std::to_string(0x1FFFFFFFFull));
    struct Case {
        std::string path, body, call;
    };
    // voip_enabled must be exactly "True" to pass "voice"; lowercase "true" gives "novoice". A
    // missing userID or session is passed as an empty field.
    for (const Case& c : std::vector<Case>{
             {"/image/video/skeyravideo/appletvideo.fru?userID=u&session=s&voip_enabled=True", "Talk=0&",
              "HTTPStatus\t127.0.0.1\tu\ts\tvoice"},
             {"/image/video/skeyravideo/appletvideo.fru?voip_enabled=true", "Talk=0&",
              "HTTPStatus\t127.0.0.1\t\t\tnovoice"},
             {"/image/video/skeyravideo/viewpoints.lst?userID=u", "Home&Door&",
              "HTTPViewpointList\tu\t127.0.0.1"},
             {"/applet/applet/appletlogin.md5var.x", "lumivue_md5var=-1", "IssueLoginNonce\t127.0.0.1"},
         }) {
        const Reply reply = SplitReply(Get(c.path));
        EXPECT_EQ(reply.Status(), "HTTP/1.1 200 OK") << c.path;
        EXPECT_EQ(reply.Header("Content-type"), "text/html") << c.path;
        EXPECT_EQ(reply.Header("Content-length"), std::to_string(c.body.size())) << c.path;
        EXPECT_EQ(reply.body, c.body) << c.path;
        EXPECT_EQ(m_handlers->Calls().back(), c.call) << c.path;
    }
}

TEST_F(RequestRouting, AppletLoginTextsAndLogLines) {
    struct Case {
        std::string result, user, body, log;
    };
    // For each result, the case gives the expected reply text and the tail of the log line. 4 with
    // a user succeeds and echoes the console text, the user and the session. -2 gives ErrPass and
    // -5 gives ErrFull. 1 counts as success with an empty body, logged under "guest". An empty
    // result is logged as a failure with ErrPass.
    for (const Case& c : std::vector<Case>{
             {"4", "guest7", "ConsoleSize=ConsoleSize=Small&userID=guest7&session=S1&Succ=TRUE&Group=guest\n",
              "\tuserID=guest7\tIP=127.0.0.1\tGroup=guest\tSUCC"},
             {"-2", "", "Succ=ErrPass\n", "\tuserID=guest\tIP=127.0.0.1\tGroup=guest\tFAIL"},
             {"-5", "", "Succ=ErrFull\n", "\tuserID=guest\tIP=127.0.0.1\tGroup=guest\tFAIL"},
             {"1", "", "", "\tuserID=guest\tIP=127.0.0.1\tGroup=guest\tSUCC"},
             {"", "", "Succ=ErrPass\n", "\tuserID=guest\tIP=127.0.0.1\tGroup=guest\tFAIL"}, // unfilled
         }) {
        m_handlers->Set("login", c.result);
        m_handlers->Set("login.user", c.user);
        m_handlers->Set("login.session", "S1");
        m_handlers->Set("login.console", "ConsoleSize=Small&");
        const Reply reply = SplitReply(Get("/applet/applet/appletlogin.login.x"));
        EXPECT_EQ(reply.body, c.body) << c.result;
        // In every case this route passes "guest" as both the user and the group to the login
        // handler.
        EXPECT_EQ(m_handlers->Calls().back(), "PHPLogin\tguest\t\t127.0.0.1\tguest") << c.result;
        std::ifstream log(CSkeyraLog().GetPath());
        // Only the file's last line is kept: the line this request appended.
        std::string line, last;
        while (std::getline(log, line))
            last = line;
        ASSERT_FALSE(last.empty());
        if (last.back() == '\r')
            last.pop_back();
        EXPECT_EQ(last.substr(24), c.log) << last; // after the 24 characters of the ctime text
    }
}

// The remote party's side of the connection check, with the shared table.
std::string ScrambledCheckUrl(const std::string& plain, const std::string& b, const std::string& c,
                              const std::string& d) {
    // A one-byte XOR checksum of the plain text is appended, and each byte is XORed with the
    // shared table starting at (|b| + |c| + |d|) mod table size, then written as three decimal
    // digits. For "x" with "b", "c", "d", the start is 3, the checksum is 'x' itself, and six
    // digits are followed by "001", the plain length.
    std::string decoded = plain;
    char check = 0;
    for (char ch : plain)
        check ^= ch;
    decoded += check;
    std::size_t position = (b.size() + c.size() + d.size()) % kScrambleTable.size();
    std::string a;
    char number[8];
    for (char ch : decoded) {
        std::snprintf(number, sizeof number, "%03d",
                      static_cast<unsigned char>(ch ^ kScrambleTable[position]));
        a += number;
        position = (position + 1) % kScrambleTable.size();
    }
    std::snprintf(number, sizeof number, "%03d", static_cast<int>(plain.size()));
    a += number;
    // The digits and the three other fields are joined by the six-asterisk separators that the
    // route splits on.
    return "/check/want/to/connect/connect.query.******" + a + "******" + b + "******" + c + "******" + d;
}

TEST_F(RequestRouting, ConnectionCheck) {
    const std::string m = kConnectionMarker;
    // The decoded text is wrapped in the 19-character marker on both sides; when decoding fails,
    // only the two markers are sent.
    ASSERT_EQ(m.size(), 19u);
    struct Case {
        std::string path, body;
    };
    // A correct encoding gives its text. A missing field, too few digits, a non-digit or a length
    // of 999 that is longer than the data all give empty content between the markers.
    for (const Case& c : std::vector<Case>{
             {ScrambledCheckUrl("HelloCamera", "key", "xy", "z"), m + "HelloCamera" + m},
             {ScrambledCheckUrl("x", "b", "c", "d"), m + "x" + m},
             {"/check/want/to/connect/connect.query.x", m + m},
             {"/check/want/to/connect/connect.query.******12******b******c******d", m + m},
             {"/check/want/to/connect/connect.query.******1a2******b******c******d", m + m},
             {"/check/want/to/connect/connect.query.******999******b******c******d", m + m},
         }) {
        const Reply reply = SplitReply(Get(c.path));
        EXPECT_EQ(reply.Header("Content-type"), "text/html") << c.path;
        EXPECT_EQ(reply.body, c.body) << c.path;
    }
}

TEST_F(RequestRouting, BrowserRunsTheControlScript) {
    // A headless Chromium loads the page; its iframe gets the control reply, whose script calls
    // the page's ResponseMoveRequest. The text written into the DOM then shows up in the printed
    // output.
    m_handlers->Set("control", "SUCC=TRUE&XPos=10&YPos=20&ZPos=30");
    WriteFile(Path("/control.html"),
              "<html><body><div id='out'>waiting</div>\n"
              "<script>function ResponseMoveRequest(s, x, y, z, r) {\n"
              "  document.getElementById('out').textContent = 'moved:' + [s, x, y, z].join(','); }</script>\n"
              "<iframe src='/head.skeyracontrol?WhereIsTheFunctions=parent&move=1'></iframe>\n"
              "</body></html>\n");
    ProgramResult result = RunServing("chromium", Browsing(Url("/control.html")));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_NE(result.out.toStdString().find("moved:TRUE,10,20,30"), std::string::npos)
        << result.out.toStdString();
    EXPECT_EQ(m_handlers->Calls().back(),
              "HandleControlRequest\t127.0.0.1\tWhereIsTheFunctions=parent&move=1");
}

TEST_F(RequestRouting, ARequestAPageOfAnotherSiteSentIsNoConsole) {
    // The console-only handler answers TRUE and the ordinary one ILLEGAL, so each reply body shows
    // whether the request was accepted as the console.
    m_handlers->Set("control", "SUCC=ILLEGAL");
    m_handlers->Set("control.console", "SUCC=TRUE&XPos=0&YPos=0&ZPos=0");
    const QString port = QString::number(m_port);
    struct Case {
        QStringList headers;
        std::string marker; // empty: the request stays the console
    };
    // No headers at all, or a same-origin Origin together with Sec-Fetch-Site, keep the request as
    // the console. A foreign Origin, Referer or Host, or Sec-Fetch-Site cross-site or same-site,
    // is refused, and the header that decided it is logged as the marker.
    for (const Case& c : std::vector<Case>{
             {{}, ""},
             {{"-H", "Origin: http://127.0.0.1:" + port, "-H", "Sec-Fetch-Site: same-origin"}, ""},
             {{"-H", "Origin: http://evil.example"}, "Origin: http://evil.example"},
             {{"-H", "Referer: http://evil.example/x.html"}, "Referer: http://evil.example/x.html"},
             {{"-H", "Sec-Fetch-Site: cross-site"}, "Sec-Fetch-Site: cross-site"},
             {{"-H", "Sec-Fetch-Site: same-site"}, "Sec-Fetch-Site: same-site"},
             {{"-H", "Host: evil.example:" + port}, "Host: evil.example:" + port.toStdString()},
         }) {
        // Lines are counted before the request, so the check below can tell that exactly one line
        // was added, or none.
        const std::size_t logged = LogLines().size();
        const Reply reply =
            SplitReply(Fetch("/a.skeyracontrol?UserID=console&XPos=0&YPos=0", QStringList{"-g"} + c.headers));
        const std::vector<std::string> lines = LogLines();
        if (c.marker.empty()) {
            EXPECT_NE(reply.body.find("ResponseMoveRequest('TRUE'"), std::string::npos) << reply.body;
            EXPECT_EQ(lines.size(), logged);
            continue;
        }
        EXPECT_NE(reply.body.find("ResponseMoveRequest('ILLEGAL'"), std::string::npos) << reply.body;
        ASSERT_EQ(lines.size(), logged + 1) << c.marker;
        // Each refusal line gives the client IP and the deciding header, after the 24-character
        // time text.
        EXPECT_EQ(lines.back().substr(24), "\tIP=127.0.0.1\tconsole refused\t" + c.marker);
    }
    // Only the two accepted cases reached the console handler.
    EXPECT_EQ(m_handlers->consoleControls, 2);
    // A request that names another user is judged by nobody: no refusal, no line.
    const std::size_t logged = LogLines().size();
    const Reply other = SplitReply(
        Fetch("/a.skeyracontrol?UserID=ann&XPos=0&YPos=0", {"-g", "-H", "Origin: http://evil.example"}));
    EXPECT_NE(other.body.find("ResponseMoveRequest('ILLEGAL'"), std::string::npos) << other.body;
    EXPECT_EQ(LogLines().size(), logged);

    // The marker is logged escaped.
    RawClient client(m_port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send("GET /a.skeyracontrol?UserID=console HTTP/1.1\r\nHost: 127.0.0.1:" +
                            port.toStdString() + "\r\nOrigin: http://e\x01vil\\x\t\r\n\r\n"));
    std::string raw;
    // ReadAll runs on another thread, so the test thread can wait with SpinUntil instead of
    // blocking on the socket read.
    std::future<bool> end = std::async(std::launch::async, [&] { return client.ReadAll(raw); });
    ASSERT_TRUE(
        SpinUntil([&] { return end.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(end.get());
    EXPECT_NE(raw.find("ResponseMoveRequest('ILLEGAL'"), std::string::npos) << raw;
    EXPECT_EQ(LogLines().back().substr(24),
              "\tIP=127.0.0.1\tconsole refused\tOrigin: http://e\\x01vil\\\\x\\x09");
}

// Counts the commands that reach the camera.
class CCountingCommands : public CPHPCommandHandlers {
public:
    int commands = 0;
    void OnCommand(const PHPCommand&, CPHPRequestSocket& socket) override {
        ++commands;
        socket.GetText() = "Succ=TRUE\n";
    }
};

TEST_F(RequestRouting, APageOfAnotherPortActsNeitherAsConsoleNorThroughTheCommandSocket) {
    m_handlers->Set("control", "SUCC=ILLEGAL");
    m_handlers->Set("control.console", "SUCC=TRUE&XPos=0&YPos=0&ZPos=0");
    auto commands = std::make_shared<CCountingCommands>();
    // Both this command socket and the second server are started on port 0 and found through
    // GetPort.
    CPHPSocketDoc commandSocket(0, commands);
    ASSERT_TRUE(commandSocket.StartListening());
    // The hostile page, served by a server of its own on another port of the machine.
    const std::string otherRoot = corvanta::test::DataRoot() + "/other";
    CSettings otherSettings;
    otherSettings.RegisterString("HttpSvr\\Home", otherRoot, 0);
    CHttpSvrDoc other(0, otherSettings);
    ASSERT_TRUE(other.StartListening());
    // The page served from the other port fetches the control route and posts a command to the
    // command socket; neither request may act.
    WriteFile(otherRoot + "/attack.html",
              "<html><body><div id='out'>waiting</div><script>\n"
              "Promise.allSettled([\n"
              "  fetch('http://127.0.0.1:" +
                  std::to_string(m_port) +
                  "/a.skeyracontrol?UserID=console&XPos=0&YPos=0', {mode: 'no-cors'}),\n"
                  "  fetch('http://127.0.0.1:" +
                  std::to_string(commandSocket.GetPort()) +
                  "/', {method: 'POST', mode: 'no-cors', body: '\\x01SO\\x01x\\x01'})\n"
                  "]).then(r => { document.getElementById('out').textContent = 'settled:' + r.length; });\n"
                  "</script></body></html>\n");
    ProgramResult result = RunServing(
        "chromium", Browsing("http://127.0.0.1:" + std::to_string(other.GetPort()) + "/attack.html"));
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The browser settles both fetches. The control request reaches the ordinary handler but not
    // the console, and no command is counted.
    EXPECT_NE(result.out.toStdString().find("settled:2"), std::string::npos) << result.out.toStdString();
    ASSERT_FALSE(m_handlers->Calls().empty());
    EXPECT_EQ(m_handlers->Calls().back().rfind("HandleControlRequest\t127.0.0.1\t", 0), 0u);
    EXPECT_EQ(m_handlers->consoleControls, 0);
    EXPECT_EQ(commands->commands, 0);
    std::string refusals;
    for (const std::string& line : LogLines())
        if (line.find("\tconsole refused\t") != std::string::npos)
            refusals += line.substr(24) + "\n";
    // The control request is refused because of its Referer from the other port; the command
    // socket refuses by its POST request line.
    EXPECT_NE(refusals.find("\tIP=127.0.0.1\tconsole refused\tReferer: http://127.0.0.1:" +
                            std::to_string(other.GetPort())),
              std::string::npos)
        << refusals;
    EXPECT_NE(refusals.find("\tIP=127.0.0.1\tconsole refused\tHTTP request line: POST / HTTP/1.1\n"),
              std::string::npos)
        << refusals;
    // Both listeners are stopped and the test waits until no request socket is left, so none of
    // them outlives the test.
    other.StopListening();
    commandSocket.StopListening();
    EXPECT_TRUE(SpinUntil([] { return CPHPRequestSocket::LiveCount() == 0; }));
}

} // namespace
