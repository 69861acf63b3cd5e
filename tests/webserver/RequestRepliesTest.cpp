// Files from the web root through curl: heads, bodies, dates, redirects, refusals, content types.

#include "tests/webserver/WebServerTestSupport.h"

#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>

#include <filesystem>
#include <random>
#include <regex>

namespace {

using namespace webtest;

class RequestReplies : public ServerTest {};

std::string HttpDateOf(const std::string& path, int offset = 0) {
    std::time_t t =
        static_cast<std::time_t>(QFileInfo(QString::fromStdString(path)).lastModified().toSecsSinceEpoch()) +
        offset;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// The head must start with the status line, then Server, then Date, in that order; a find result
// of 0 checks that this text is an exact prefix rather than appearing somewhere inside the head.
TEST_F(RequestReplies, ServesAFileWithItsHead) {
    WriteFile(Path("/a.txt"), "hello, file\n");
    const Reply reply = SplitReply(Fetch("/a.txt"));
    EXPECT_EQ(reply.head.find("HTTP/1.1 200 OK\r\nServer: Skeyra-HttpSvr/1.0\r\nDate: "), 0u) << reply.head;
    // English names whatever the locale; the date is the (simulated) clock's.
    EXPECT_TRUE(
        std::regex_match(reply.Header("Date"),
                         std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|"
                                    "Sep|Oct|Nov|Dec) 2009 \\d\\d:\\d\\d:\\d\\d GMT")))
        << reply.Header("Date");
    EXPECT_EQ(reply.Header("Content-type"), "text/plain");
    // "hello, file\n" is 5 + 1 + 1 + 4 + 1 = 12 bytes, so the length counts the trailing newline.
    EXPECT_EQ(reply.Header("Content-length"), "12");
    // The expected date comes from the file's own modification time through HttpDateOf, not from a
    // fixed string, so the test does not depend on when the file was written.
    EXPECT_EQ(reply.Header("Last-Modified"), HttpDateOf(Path("/a.txt")));
    // These checks fix the order of the three entity headers, not just their presence.
    EXPECT_LT(reply.head.find("Content-type:"), reply.head.find("Content-length:"));
    EXPECT_LT(reply.head.find("Content-length:"), reply.head.find("Last-Modified:"));
    EXPECT_EQ(reply.body, "hello, file\n");

    // HEAD: the same head alone.
    ProgramResult head = Curl({"-I", QString::fromStdString(Url("/a.txt"))});
    // Called directly through Curl because -I makes curl send HEAD; the reply must repeat the GET
    // head, including the 12-byte length, with nothing after it.
    ASSERT_EQ(head.exitCode, 0);
    const Reply headReply = SplitReply(head.out.toStdString());
    EXPECT_EQ(headReply.Status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(headReply.Header("Content-length"), "12");
    EXPECT_EQ(headReply.Header("Last-Modified"), reply.Header("Last-Modified"));
    EXPECT_EQ(headReply.body, "");
}

// The sizes sit around a 64 KiB boundary (65535 and 65537) and end with an uneven 10 MiB + 17;
// random bytes include zeros and high bytes, so any text handling of the body would show.
TEST_F(RequestReplies, FilesArriveIntact) {
    // Empty, within the block sent with the head, just past it, and large.
    for (const std::size_t size :
         {std::size_t(0), std::size_t(65535), std::size_t(65537), std::size_t(10 * 1024 * 1024 + 17)}) {
        std::string bytes(size, '\0');
        // Reseeding on each pass makes every file the same prefix of one fixed sequence, so a
        // failure can be reproduced from its size alone.
        std::mt19937 random(7);
        for (char& c : bytes)
            c = static_cast<char>(random());
        // Each round overwrites the same name, so each fetch must see the size just written and
        // not an earlier one.
        WriteFile(Path("/big.bin"), bytes);
        ProgramResult result = Curl({QString::fromStdString(Url("/big.bin"))});
        ASSERT_EQ(result.exitCode, 0) << size << " " << result.err.toStdString();
        // Compared with == instead of EXPECT_EQ so that a mismatch prints only the two sizes
        // rather than megabytes of bytes.
        EXPECT_TRUE(result.out.toStdString() == bytes) << size << " " << result.out.size();
    }
}

// An exact match with Last-Modified gives 304 and no body; a date one second earlier gives the
// full file; a date that cannot be read is ignored and the full file is sent.
TEST_F(RequestReplies, IfModifiedSince) {
    WriteFile(Path("/a.txt"), "hello");
    const std::string lastModified = HttpDateOf(Path("/a.txt"));
    const Reply same =
        SplitReply(Fetch("/a.txt", {"-H", QString::fromStdString("If-Modified-Since: " + lastModified)}));
    EXPECT_EQ(same.Status(), "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(same.body, "");
    const Reply earlier = SplitReply(Fetch(
        "/a.txt", {"-H", QString::fromStdString("If-Modified-Since: " + HttpDateOf(Path("/a.txt"), -1))}));
    EXPECT_EQ(earlier.Status(), "HTTP/1.1 200 OK");
    EXPECT_EQ(earlier.body, "hello");
    // curl -z sends the file's own date form.
    ProgramResult z =
        Curl({"-i", "-z", QString::fromStdString(lastModified), QString::fromStdString(Url("/a.txt"))});
    EXPECT_EQ(SplitReply(z.out.toStdString()).Status(), "HTTP/1.1 304 Not Modified");
    const Reply unreadable = SplitReply(Fetch("/a.txt", {"-H", "If-Modified-Since: yesterday"}));
    EXPECT_EQ(unreadable.Status(), "HTTP/1.1 200 OK");
}

TEST_F(RequestReplies, FoldersRedirectToTheirDefaultDocument) {
    WriteFile(Path("/dir/index.php3"), "<?php ?>");
    WriteFile(Path("/prog/default.exe"), "MZ");
    std::filesystem::create_directories(Path("/empty"));
    // Location must be an absolute URL built from the server's own host name and port, so the
    // expected value is built the same way.
    const std::string base = "http://" + m_doc->GetHostName() + ":" + std::to_string(m_port);
    struct Case {
        std::string path, status, location;
    };
    // A folder holding index.php3 redirects to that page; a folder holding default.exe redirects
    // to it with a trailing "?". A folder without either is refused with 403, and "<absent>"
    // stands for no Location header. In every case the body is empty.
    for (const Case& c : std::vector<Case>{
             {"/dir", "HTTP/1.1 302 Redirection", base + "/dir/index.php3"},
             {"/prog", "HTTP/1.1 302 Redirection", base + "/prog/default.exe?"},
             {"/empty", "HTTP/1.1 403 Forbidden", "<absent>"},
         }) {
        const Reply reply = SplitReply(Fetch(c.path));
        EXPECT_EQ(reply.Status(), c.status) << c.path;
        EXPECT_EQ(reply.Header("Location"), c.location) << c.path;
        EXPECT_EQ(reply.body, "") << c.path;
    }
}

TEST_F(RequestReplies, RefusalsAndMissingTargets) {
    WriteFile(Path("/a.txt"), "a");
    WriteFile(Path("/.hidden"), "secret");
    WriteFile(Path("/.git/config"), "secret");
    WriteFile(Path("/login.php3"), "<?php $password = 'source'; ?>");
    // The file is written outside the web root. It is then reached in two ways: through a file
    // symlink and through a directory symlink inside the root. Both must get 400, even though the
    // target exists.
    WriteFile(corvanta::test::DataRoot() + "/outside.txt", "outside");
    std::filesystem::create_symlink(corvanta::test::DataRoot() + "/outside.txt", Path("/link.txt"));
    std::filesystem::create_directory_symlink(corvanta::test::DataRoot(), Path("/up"));
    struct Case {
        std::string path, status;
    };
    // Climbing out with "..", even when it is percent-encoded or uses encoded backslashes, gets
    // 400, as do a NUL byte, a CR LF inside the name and any symlink that leaves the root. Names
    // starting with a dot get 403. The name lookup is case-sensitive, so "/A.TXT" is 404. A
    // doubled slash, an encoded backslash and a ".." that stays inside the root all still serve
    // the file.
    for (const Case& c : std::vector<Case>{
             {"/../x", "400 Bad Request"},
             {"/%2E%2E/x", "400 Bad Request"},
             {"/%5C..%5Cx", "400 Bad Request"},
             {"/a%00.txt", "400 Bad Request"},
             {"/a%0D%0ALocation:%20x.txt", "400 Bad Request"},
             {"/link.txt", "400 Bad Request"},
             {"/up/outside.txt", "400 Bad Request"},
             {"/.hidden", "403 Forbidden"},
             {"/.git/config", "403 Forbidden"},
             {"/nothing/here", "404 Not Found"},
             {"/A.TXT", "404 Not Found"},
             {"//a.txt", "200 OK"},
             {"/%5Ca.txt", "200 OK"},
             {"/x/../a.txt", "200 OK"},
             // A page is never sent as its source, however its name is spelled: page runs in a root
             // without a "temp" folder answer 500, a name of another case does not exist.
             {"/login%2Ephp3", "500 Internal Server Error"},
             {"/login%2ephp3", "404 Not Found"},
             {"/LOGIN.PHP3", "404 Not Found"},
             {"/login.php3", "500 Internal Server Error"},
         }) {
        // Whatever the status, no reply body may contain the page source, the outside file or the
        // hidden files' text.
        const Reply reply = SplitReply(Fetch(c.path));
        EXPECT_EQ(reply.Status(), "HTTP/1.1 " + c.status) << c.path;
        EXPECT_EQ(reply.body.find("source"), std::string::npos) << c.path;
        EXPECT_EQ(reply.body.find("outside"), std::string::npos) << c.path;
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << c.path;
    }
}

TEST_F(RequestReplies, RootWithTrailingSeparatorServes) {
    // The running document is destroyed before a new one is built with the root setting ending in
    // "/", so only the new server answers; its port is read back because the document is created
    // with 0.
    m_doc.reset();
    m_settings.SetString("HttpSvr\\Home", m_root + "/", 0);
    m_doc = std::make_unique<CHttpSvrDoc>(0, m_settings, m_handlers);
    ASSERT_TRUE(m_doc->StartListening());
    m_port = m_doc->GetPort();
    WriteFile(Path("/a.txt"), "a");
    EXPECT_EQ(SplitReply(Fetch("/a.txt")).body, "a");
    // Even with the trailing separator on the root, a path beginning with "/.." is still refused.
    EXPECT_EQ(SplitReply(Fetch("/../www/a.txt")).Status(), "HTTP/1.1 400 Bad Request");
}

TEST_F(RequestReplies, PathInfoAndDefaultPages) {
    // With "page" set to "hold", a page run waits until FinishPages. That is why curl runs as a
    // separate process here: a blocking fetch would never return.
    m_handlers->Set("page", "hold");
    WriteFile(Path("/run.php3"), "<?php ?>");
    WriteFile(Path("/index.php3"), "<?php ?>");
    WriteFile(Path("/sub/index.php3"), "<?php ?>");
    std::filesystem::create_directories(Path("/none"));
    struct Case {
        std::string path, call; // the page run's full path and path info, or the status without one
    };
    // A path after the script name becomes path info. "/" and "/sub/" run the folder's index.php3
    // with path info equal to that page's own URL path. A folder without a default page, and a
    // page inside a missing folder, both give 404 without any run.
    for (const Case& c : std::vector<Case>{
             {"/run.php3/one/two", Path("/run.php3") + "\t/one/two"},
             {"/", Path("/index.php3") + "\t/index.php3"},
             {"/sub/", Path("/sub/index.php3") + "\t/sub/index.php3"},
             {"/none/", "HTTP/1.1 404 Not Found"},
             {"/missing/run.php3", "HTTP/1.1 404 Not Found"},
         }) {
        // The count is taken before curl starts, so the wait below can only be satisfied by this
        // request's call.
        const std::size_t before = m_handlers->Calls().size();
        QProcess curl;
        // --max-time 100 bounds curl if the page is never finished.
        curl.start("curl", {"-s", "-i", "--max-time", "100", QString::fromStdString(Url(c.path))});
        ASSERT_TRUE(curl.waitForStarted(30000));
        // Cases that expect a status never reach a handler, so the test only waits for curl to
        // exit and then reads that status.
        if (c.call.rfind("HTTP/", 0) == 0) {
            ASSERT_TRUE(SpinUntil([&] { return curl.state() == QProcess::NotRunning; }));
            EXPECT_EQ(SplitReply(curl.readAllStandardOutput().toStdString()).Status(), c.call) << c.path;
            continue;
        }
        ASSERT_TRUE(SpinUntil([&] { return m_handlers->Calls().size() > before; })) << c.path;
        const std::string& call = m_handlers->Calls().back();
        EXPECT_EQ(call, "StartScript\t127.0.0.1\t" + c.call + "\t3") << c.path;
        // Exactly one held page, the one for this request, must be released with the given output,
        // and that output is all the body curl receives.
        EXPECT_EQ(m_handlers->FinishPages("page output"), 1);
        ASSERT_TRUE(SpinUntil([&] { return curl.state() == QProcess::NotRunning; }));
        EXPECT_EQ(SplitReply(curl.readAllStandardOutput().toStdString()).body, "page output") << c.path;
    }
}

TEST_F(RequestReplies, ContentTypes) {
    // The file under /temp is the one whose reply must carry the no-cache lines; the others are
    // ordinary files.
    for (const char* name : {"/temp/cam1test.jpeg.jpg", "/x.jpg", "/file.unknownext", "/README"})
        WriteFile(Path(name), "bytes");
    // The registry's type comes first.
    platform::CRegKey key;
    // The extension's registry key is created without a "Content Type" value, so at first no
    // Content-type line is sent.
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, ".unknownext"), ERROR_SUCCESS);
    const Reply live = SplitReply(Fetch("/temp/cam1test.jpeg.jpg"));
    // For the /temp image, the no-cache lines and a lowercase "Last-modified" come before its
    // type.
    const std::size_t noCache = live.head.find("Expires: Mon, 26 Jul 1997 05:00:00 GMT\r\n"
                                               "Cache-Control: no-store, no-cache, must-revalidate\r\n"
                                               "Pragma: no-cache\r\nLast-modified: ");
    ASSERT_NE(noCache, std::string::npos) << live.head;
    EXPECT_LT(noCache, live.head.find("Content-type: image/jpeg"));
    const Reply plain = SplitReply(Fetch("/x.jpg"));
    EXPECT_EQ(plain.Header("Content-type"), "image/jpeg");
    // An ordinary .jpg gets the same type but none of the no-cache lines.
    EXPECT_EQ(plain.head.find("Pragma"), std::string::npos);
    EXPECT_EQ(SplitReply(Fetch("/file.unknownext")).Header("Content-type"), "<absent>");
    EXPECT_EQ(SplitReply(Fetch("/README")).Header("Content-type"), "<absent>");
    const char type[] = "text/x-ours";
    // sizeof type includes the terminating NUL in the REG_SZ data. The next fetch must report the
    // new type without restarting the server, which shows the registry is read after startup.
    ASSERT_EQ(key.SetValue("Content Type", REG_SZ, type, sizeof type), ERROR_SUCCESS);
    EXPECT_EQ(SplitReply(Fetch("/file.unknownext")).Header("Content-type"), "text/x-ours");
}

} // namespace
