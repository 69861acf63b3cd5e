/*
 * Tests the FTP upload job against a local FTP fixture. Page templates are filled in and stored
 * under their names, and image runs go on a worker thread that keeps its connection between runs.
 * Failed or misconfigured runs return numeric codes: 102 for login or connection, 103 for CWD, 104
 * for STOR or an unreadable page. Each test builds one Job, which makes the folders and configures
 * a single CFTPThread on server slot 3 with owner 77.
 */
#include "recording/FTPThread.h"

#include "platform/MessageRecorder.h"
#include "platform/Messages.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace corvanta::test;

namespace {

// Binary mode, so the CR, LF and 0x1A bytes of the page cases reach disk as written.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Matches whole command lines only, as the fixture logged them.
bool Logged(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The folders must exist before SetPageFiles globs the pages and the upload writes its work
// copies; pub/cam is made on the server so CWD succeeds.
struct Job {
    explicit Job(FtpFixture& ftp) {
        pages = DataRoot() + "/pages";
        work = DataRoot() + "/work";
        std::filesystem::create_directories(pages);
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(ftp.Root() + "/pub/cam");
        job.SetServer(3, "127.0.0.1", ftp.Port(), "alarm", "secret", 1);
        job.SetOwner(77);
        job.SetPageWorkPrefix((work + "/").c_str());
        job.SetPageFiles((pages + "/*").c_str(), "pub/cam");
        job.SetAddressMarkers("10.0.0.5", 8080);
        job.SetTemplateValues("http://v/", "http://c/?code=__AC_", "K9", "http://j/i.jpg");
    }
    std::string pages, work;
    CFTPThread job;
};

} // namespace

TEST(FTPThreadTest, PagesAreFilledInAndStoredUnderTheirNames) {
    FtpFixture ftp;
    ASSERT_TRUE(ftp.Started());
    Job j(ftp);
    struct {
        const char* name;
        std::string source;
        std::string stored;
    } cases[] = {
        {"a.htm", "a__IP_b", "a10.0.0.5b"},
        {"b.Htm", "port __PN_ __XY_ __I", "port 8080 __XY_ __I"},
        {"c.txt", "___IP_ and x__I", "___IP_ and x__I"},
        {"d.js", "go __JU_", "go http://j/i.jpg"},
        {"e.xml", "__CU_|__AC_|__VU_", "http://c/?code=K9|K9|http://v/"},
        {"f.html",
         std::string("one\ntwo\r\nthree\x1a"
                     "after"),
         "one\r\ntwo\r\nthree"},
        {"g.gif", std::string("raw\n__IP_\x1a"), std::string("raw\n__IP_\x1a")},
        {"README", "__IP_\n", "__IP_\n"},
    };
    for (const auto& c : cases)
        Write(j.pages + "/" + c.name, c.source);
    std::filesystem::create_directories(j.pages + "/folder.htm");
    j.job.SetUploadPages(1);
    EXPECT_EQ(j.job.UploadPages(), 1);
    // A successful page run returns 1 and clears the request flag.
    EXPECT_EQ(j.job.m_uploadPages, 0);
    for (const auto& c : cases)
        EXPECT_EQ(ReadWholeFile(ftp.Root() + "/pub/cam/" + c.name), c.stored) << c.name;
    EXPECT_EQ(j.job.GetControlUrl(), "http://c/?code=K9");
    EXPECT_FALSE(std::filesystem::exists(ftp.Root() + "/pub/cam/folder.htm"));
    // README is the last page stored, so the log up to it covers the whole run; the password must
    // appear in no logged command.
    std::vector<std::string> log = ftp.LogUntil("STOR README");
    EXPECT_TRUE(Logged(log, "CWD pub/cam"));
    EXPECT_TRUE(Logged(log, "TYPE I"));
    for (const std::string& line : log)
        EXPECT_EQ(line.find("secret"), std::string::npos);

    // A template that can no longer be read after a good run: 104, its stale copy gone, no STOR.
    ASSERT_TRUE(std::filesystem::exists(j.work + "/__3__a.htm"));
    std::filesystem::remove_all(j.pages);
    std::filesystem::create_directories(j.pages);
    // A dangling symlink reads as empty, so the page cannot be read; the run returns 104 and
    // deletes the stale work copy.
    std::filesystem::create_directory_symlink("/nonexistent", j.pages + "/a.htm");
    ASSERT_EQ(ReadWholeFile(j.pages + "/a.htm"), "");
    Write(j.work + "/__3__a.htm", "stale");
    j.job.SetUploadPages(1);
    EXPECT_EQ(j.job.UploadPages(), 104);
    EXPECT_FALSE(std::filesystem::exists(j.work + "/__3__a.htm"));
    ASSERT_TRUE(ftp.Rule("clear"));
}

TEST(FTPThreadTest, RunsReportOnlyFailuresAndKeepTheirConnection) {
    FtpFixture ftp;
    ASSERT_TRUE(ftp.Started());
    // Records only the messages posted to owner 77, the value given to SetOwner.
    platform::CMessageRecorder posts({77});
    Job j(ftp);
    Write(j.work + "/live.jpg", std::string(5000, 'j'));
    j.job.SetImageFile((j.work + "/live.jpg").c_str(), "live.jpg", "pub/cam");
    j.job.SetUploadImage(1);
    ASSERT_TRUE(j.job.Start(&FtpUploadThreadProc, 0));
    ASSERT_TRUE(ftp.LogUntil("STOR live.jpg").size() > 0);
    // A second run on the same connection, after the first ended.
    for (int i = 0; i < 2000 && j.job.IsBusy(); ++i)
        ftp.NextLog(std::chrono::milliseconds(10));
    ASSERT_FALSE(j.job.IsBusy());
    EXPECT_TRUE(posts.Posts().empty());
    EXPECT_EQ(ReadWholeFile(ftp.Root() + "/pub/cam/live.jpg").size(), 5000u);

    // The server drops the idle connection: one reconnect, and the run succeeds. No page matches.
    ASSERT_TRUE(ftp.Rule("drop"));
    // A pattern that matches no page, so this run uploads only the image.
    j.job.SetPageFiles((j.pages + "/*.none").c_str(), nullptr);
    j.job.SetUploadPages(1);
    ASSERT_TRUE(j.job.Start(&FtpUploadThreadProc, 0));
    UINT done = platform::RegisterWindowMessage("FTP_DONE");
    // wParam is server slot 3; lParam packs 1 in its low word and 105 in its high word.
    ASSERT_TRUE(posts.WaitFor({77, done, 3, static_cast<LPARAM>(1 | (105 << 16))}));
    std::vector<std::string> log = ftp.LogUntil("STOR live.jpg");
    // A USER line after the drop shows that a fresh login took place.
    EXPECT_TRUE(Logged(log, "USER alarm"));
}

TEST(FTPThreadTest, FailuresGiveTheirCodes) {
    FtpFixture ftp;
    ASSERT_TRUE(ftp.Started());
    Job j(ftp);
    Write(j.work + "/live.jpg", "jpeg");
    j.job.SetImageFile((j.work + "/live.jpg").c_str(), "live.jpg", "pub/cam");
    j.job.SetUploadImage(1);

    ASSERT_TRUE(ftp.Rule("refuse CWD"));
    EXPECT_EQ(j.job.UploadImage(), 103);
    ASSERT_TRUE(ftp.Rule("clear"));
    ASSERT_TRUE(ftp.Rule("refuse STOR"));
    EXPECT_EQ(j.job.UploadImage(), 104);
    ASSERT_TRUE(ftp.Rule("clear"));
    // A stalled server frees the job at the reply time limit (the retry on a new connection too);
    // the next run goes through.
    ASSERT_TRUE(ftp.Rule("stall STOR"));
    EXPECT_EQ(j.job.UploadImage(), 104);
    ASSERT_TRUE(ftp.Rule("clear"));
    EXPECT_EQ(j.job.UploadImage(), 1);

    j.job.SetServer(-1, nullptr, 0, nullptr, "wrong", 1);
    EXPECT_EQ(j.job.UploadImage(), 102);
    // LastResponseText is static and keeps the server's 530 reply to the wrong password.
    EXPECT_NE(CFTPThread::LastResponseText().find("530"), std::string::npos)
        << CFTPThread::LastResponseText();
    j.job.SetServer(-1, "no-such-host.invalid", 0, nullptr, "secret", 1);
    EXPECT_EQ(j.job.UploadImage(), 102);
    EXPECT_EQ(CFTPThread::LastResponseText(), "Unknown error: Cannot make connections to the server!");

    j.job.SetServer(-1, "127.0.0.1", 0, nullptr, "", 1);
    j.job.SetUploadPages(1);
    // With an empty password, both runs return 0.
    EXPECT_EQ(j.job.UploadImage(), 0);
    EXPECT_EQ(j.job.UploadPages(), 0);
    j.job.SetServer(-1, nullptr, 0, nullptr, "secret", 1);
    // A remote name holding CR LF fails as a store (104) rather than being sent on as a second
    // command.
    j.job.SetImageFile(nullptr, "bad\r\nDELE x", nullptr);
    EXPECT_EQ(j.job.UploadImage(), 104);
}
