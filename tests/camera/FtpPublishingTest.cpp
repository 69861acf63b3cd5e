// The FTP publishing hosts of a camera window in this process: "Gi"/"Si" over its command socket
// (the cs client), their set-up, and the uploads against the FTP server fixture.
#include "camera/FtpErrDlg.h"
#include "camera/RegisteredMessages.h"
#include "tests/camera/MainWindowFixture.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"
#include "tests/fixtures/cs/CommandClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <fstream>

using namespace corvanta::test;

namespace {

// Parent folders are made first, so a nested path such as Sample/a.html can be written on a fresh
// data root; the stream is a temporary, so the file is closed and flushed before the call returns.
void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// Only visible report dialogs count, so a report that was closed but not yet deleted does not
// raise the counts the tests check.
std::vector<CFtpErrDlg*> Reports() {
    std::vector<CFtpErrDlg*> out;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* report = qobject_cast<CFtpErrDlg*>(widget); report && report->isVisible())
            out.push_back(report);
    return out;
}

std::string TextOf(CFtpErrDlg* report) {
    std::string text;
    // The label texts are joined with no separator; the tests only search this text for a
    // substring such as the server's "530".
    for (QLabel* label : report->findChildren<QLabel*>())
        text += label->text().toStdString();
    return text;
}

// Everything the data root holds, as bytes.
bool DataRootHolds(const std::string& needle) {
    // Each regular file is read whole in binary, so a match anywhere counts, settings files
    // included.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DataRoot())) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

// Runs the event loop (the window's timers tick there) until the fixture logs a line beginning
// with prefix, at most 60 s; the lines read are added to log.
bool LogShows(FtpFixture& ftp, std::vector<std::string>& log, const std::string& prefix) {
    // The log is cleared so it holds only the lines read during this wait. Each poll waits at most
    // 5 ms for one line, and rfind(prefix, 0) == 0 is a starts-with test: "STOR a.html" matches
    // the prefix "STOR".
    log.clear();
    return WaitFor(
        [&] {
            const std::string line = ftp.NextLog(std::chrono::milliseconds(5));
            if (!line.empty())
                log.push_back(line);
            return !line.empty() && line.rfind(prefix, 0) == 0;
        },
        60000);
}

class FtpPublishing : public MainWindowFixture {
protected:
    // The web root is laid out before Start so the window finds it as its home. It holds a page
    // with placeholders, a jpg, and a folder named folder.html, which a *.html pattern would also
    // match; Gi's FileList of only a.html shows that folders are left out.
    void Open() {
        m_root = DataRoot() + "/www";
        std::filesystem::create_directories(m_root + "/temp");
        Write(m_root + "/Sample/a.html", "<p>__IP_:__PN_</p>\n");
        Write(m_root + "/Sample/b.jpg", "jpeg");
        std::filesystem::create_directories(m_root + "/Sample/folder.html");
        PrepareCamera("cam1", port);
        StoreString(CameraKey("cam1") + "\\HttpSvr", "Home", m_root);
        Start();
    }
    template <typename... Fields> std::string cs(const std::string& code, const Fields&... fields) {
        // Each command opens a new client on the port the settings hold under PHPSocket\Port.
        return cstest::CCsClient(static_cast<int>(Number("PHPSocket\\Port"))).cs(code, fields...);
    }
    // Si for the console with the values that matter here; the rest fixed.
    std::string Si(const std::string& host, const std::string& server, const std::string& ftpPort,
                   const std::string& password, const std::string& pattern, const std::string& now,
                   const std::string& passive = "No") {
        // The URL's & comes back from Gi as %26, so the answer's own & separators stay
        // unambiguous.
        return cs("Si", "console", "127.0.0.1", host, server, ftpPort, "alarm", password, "live.jpg", "pics",
                  "0", "No", "No", pattern, "pages", now, "No", "http://a/b.jpg?x=1&y=2", "", "", "",
                  passive);
    }
    std::string m_root;
};

} // namespace

TEST_F(FtpPublishing, HostsAreReadAndWrittenByAdminsOnly) {
    Open();
    // Slot 10 is above totalLimit 3, and "nobody" is not an admin, so both are refused.
    EXPECT_EQ(cs("Gi", "console", "127.0.0.1", "10"), "Succ=FALSE\n");
    EXPECT_EQ(cs("Gi", "nobody", "127.0.0.1", "3"), "Succ=FALSE\n");
    // The files as the folder lists them.
    std::string sampleFiles;
    // The expected FileList is built in the folder's own listing order, skipping folders and
    // joining names with ";", so the check does not depend on that order.
    for (const auto& entry : std::filesystem::directory_iterator(m_root + "/Sample"))
        if (!entry.is_directory())
            sampleFiles += (sampleFiles.empty() ? "" : ";") + entry.path().filename().string();
    const std::string local =
        "&LocalIP=" + window->GetSelectedAddress() + "&LocalPort=" + std::to_string(port);
    // A host never configured: its node is made, its values are empty or their defaults.
    EXPECT_EQ(
        cs("Gi", "console", "127.0.0.1", "3"),
        "Succ=TRUE&Host=&Port=&Username=&whichOne=3&totalLimit=3&IRDir=&IFilename=&IInterval=&uploadimage="
        "&uploadfull=&HRDir=&HRHttp=http://&IRHttp=http://&VURL=uploadedJPEGs.html&CURL=ControlApplet.html"
        "&HFilename=" +
            m_root + "/Sample/*.*&FileList=" + sampleFiles +
            "&uploadhtmlNow=&uploadhtmlOnlyIfIPChanged=" + local + "&PassiveFTP=\n");

    // This stores host 2 with pattern *.html and now "no", so nothing is uploaded yet.
    EXPECT_EQ(Si("2", "127.0.0.1", "2121", "pw-secret-1", m_root + "/Sample/*.html", "no"), "Succ=TRUE\n");
    EXPECT_EQ(cs("Gi", "console", "127.0.0.1", "2"),
              "Succ=TRUE&Host=127.0.0.1&Port=2121&Username=alarm&whichOne=2&totalLimit=3&IRDir=pics"
              "&IFilename=live.jpg&IInterval=0&uploadimage=No&uploadfull=No&HRDir=pages&HRHttp=http://"
              "&IRHttp=http://a/b.jpg?x=1%26y=2&VURL=uploadedJPEGs.html&CURL=ControlApplet.html&HFilename=" +
                  m_root + "/Sample/*.html&FileList=a.html&uploadhtmlNow=No&uploadhtmlOnlyIfIPChanged=No" +
                  local + "&PassiveFTP=No\n");
    // The password is neither answered nor kept in the clear.
    app->Settings()->Save(-1);
    // Save(-1) writes the settings out first, so every stored file is searched for the password.
    EXPECT_FALSE(DataRootHolds("pw-secret-1"));

    // Page patterns reach only into the web root.
    std::filesystem::create_directory_symlink("/etc", m_root + "/out");
    // The patterns tried are an absolute path outside the root, an escape through "..", a link
    // inside the root that points to /etc, and a wildcard in the folder part. Each one is refused.
    for (const std::string& pattern :
         {std::string("/etc/*"), m_root + "/../*", m_root + "/out/*", m_root + "/Samp*/*.html"})
        EXPECT_EQ(Si("4", "127.0.0.1", "21", "pw", pattern, "no"), "Succ=FALSE\n") << pattern;
    // A refused Si leaves slot 4 without a host.
    EXPECT_EQ(cs("Gi", "console", "127.0.0.1", "4").find("&Host=127.0.0.1"), std::string::npos);
    // An empty pattern is accepted.
    EXPECT_EQ(Si("5", "127.0.0.1", "21", "pw", "", "no"), "Succ=TRUE\n");
}

TEST_F(FtpPublishing, PagesGoUpAtOnceAndFailuresAreReportedOnce) {
    FtpFixture ftp;
    ASSERT_TRUE(ftp.Started());
    std::filesystem::create_directories(ftp.Root() + "/pages");
    Open();
    const std::string ftpPort = std::to_string(ftp.Port());
    // The now value "yes" starts the upload at once, and passive "YES" makes the client send EPSV,
    // which the next checks look for.
    EXPECT_EQ(Si("1", "127.0.0.1", ftpPort, "secret", m_root + "/Sample/*.html", "yes", "YES"),
              "Succ=TRUE\n");
    std::vector<std::string> log;
    ASSERT_TRUE(LogShows(ftp, log, "STOR a.html")) << ::testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "EPSV"), log.end());
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(ftp.Root() + "/pages/a.html"); }, 60000));
    // The job must be idle before the next set-up of slot 1.
    ASSERT_TRUE(WaitFor([&] { return !window->GetFtpJob(1).IsBusy(); }, 60000));

    // A wrong password: one report with the server's line; its unticked OK silences the reports.
    EXPECT_EQ(Si("1", "127.0.0.1", ftpPort, "wrong", m_root + "/Sample/*.html", "yes"), "Succ=TRUE\n");
    // The report dialog is shown only after the failed login, so this waits for it.
    ASSERT_TRUE(WaitFor([] { return !Reports().empty(); }, 60000));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(TextOf(Reports()[0]).find("530"), std::string::npos) << TextOf(Reports()[0]);
    CFtpErrDlg* report = Reports()[0];
    // Unticking the box before OK is what silences later reports.
    report->findChild<QCheckBox*>()->setChecked(false);
    for (QPushButton* button : report->findChildren<QPushButton*>())
        if (button->text().contains("OK"))
            button->click();
    ASSERT_TRUE(WaitFor([&] { return !window->FtpReportShowing() && Reports().empty(); }, 30000));
    EXPECT_EQ(Si("1", "127.0.0.1", ftpPort, "wrong", m_root + "/Sample/*.html", "yes"), "Succ=TRUE\n");
    ASSERT_TRUE(LogShows(ftp, log, "PASS"));
    ASSERT_TRUE(WaitFor([&] { return !window->GetFtpJob(1).IsBusy(); }, 60000));
    // This only runs the event loop for 300 ms, so a late second report would have time to show.
    WaitFor([] { return false; }, 300);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(FtpPublishing, AStalledHostHoldsNeitherTheCommandsNorItsNextSetUp) {
    FtpFixture ftp;
    ASSERT_TRUE(ftp.Started());
    // The stall rule makes the server hold the upload once it starts.
    ASSERT_TRUE(ftp.Rule("stall STOR"));
    std::filesystem::create_directories(ftp.Root() + "/pages");
    Open();
    const std::string ftpPort = std::to_string(ftp.Port());
    EXPECT_EQ(Si("6", "127.0.0.1", ftpPort, "secret", m_root + "/Sample/*.html", "yes"), "Succ=TRUE\n");
    std::vector<std::string> log;
    ASSERT_TRUE(LogShows(ftp, log, "STOR"));
    // Slot 6 stays busy while the server holds its upload.
    ASSERT_TRUE(window->GetFtpJob(6).IsBusy());
    // The set-up of the busy host waits for the run's end; the commands are answered meanwhile.
    EXPECT_EQ(Si("6", "127.0.0.1", ftpPort, "secret", m_root + "/Sample/*.html", "no"), "Succ=TRUE\n");
    // The GV answer shows that the command socket still replies while the upload hangs.
    EXPECT_EQ(cs("GV").rfind("Succ=TRUE&lumivue_md5var=", 0), 0u);
    // Slot 6 is still held by the stalled upload.
    EXPECT_TRUE(window->GetFtpJob(6).IsBusy());
}
