// The tray window: rows and balloons from check replies, downloads and installs from the balloon's
// links, and the tray menu.
#include "updater/MainDlg.h"

#include "reporter/HttpClient.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/Balloon.h"
#include "updater/InstallerFiles.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include <unistd.h>

namespace updivo {
namespace {

using namespace corvanta::test;

// Builds a one-update reply in the layout OnUpdateReply reads: product, count 1, version, URL, the
// description's byte length, then the description. For example, Reply("P", "2.0", "u") gives
// "P\n1\n2.0\nu\n12\nFixes crash.\n".
std::string Reply(const std::string& product, const std::string& version, const std::string& url,
                  const std::string& description = "Fixes crash.") {
    return product + "\n1\n" + version + "\n" + url + "\n" + std::to_string(description.size()) + "\n" +
           description + "\n";
}

class MainDlgTest : public ::testing::Test {
protected:
    // Trusted certificates are held by CHttpClient for the whole process. Resetting them keeps one
    // test's fixture CA from applying to later tests.
    void TearDown() override { CHttpClient::SetTrustedCertificates(""); }

    // Without a fixture server the settings stay default. With one, the server's hex signing key
    // is decoded into the settings and its CA file becomes trusted for HTTPS.
    UpdivoSettings Settings(const MakerWeb* web = nullptr) {
        UpdivoSettings settings;
        if (web) {
            DecodeHex(web->SigningKey(), settings.signingKey);
            CHttpClient::SetTrustedCertificates(web->CaFile());
        }
        return settings;
    }
    // The label named "balloon" carries the links. Tests emit its linkActivated signal to act as a
    // click.
    static QLabel* BalloonLabel(CMainDlg& dlg) { return dlg.Balloon()->findChild<QLabel*>("balloon"); }
    static bool BalloonShows(CMainDlg& dlg, const QString& text) {
        return dlg.Balloon()->isVisible() && dlg.Balloon()->Text().contains(text);
    }
};

TEST_F(MainDlgTest, AReplyWithUpdatesAddsARowAndOffersTheDownload) {
    CMainDlg dlg(QDBusConnection::sessionBus(), Settings());
    EXPECT_FALSE(dlg.isVisible()); // it starts in the tray
    EXPECT_EQ(dlg.windowTitle(), "Updivo");
    EXPECT_EQ(dlg.TrayIcon()->toolTip(), "Corvanta Updivo");

    // This reply has a carriage return after the product and an empty line before the first
    // version. The row still reads "P", so both are passed over. The first description's length,
    // 12, is exactly "Fixes crash.".
    dlg.OnUpdateReply("P\r\n2\n\n2.0\nhttps://maker.example/P_2.0_setup.exe\n12\nFixes "
                      "crash.\n2.1\nhttps://x/y\n4\nMore\n");
    ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = dlg.List()->topLevelItem(0);
    EXPECT_EQ(row->text(0), "P");
    EXPECT_EQ(row->text(1), "");
    EXPECT_EQ(row->text(2), "2.0");
    ASSERT_TRUE(dlg.Balloon()->isVisible());
    QString text = dlg.Balloon()->Text();
    EXPECT_TRUE(
        text.startsWith("<h3>P - update is available</h3><br><br><hr><table><tr><td><a href=\"download_0\">"))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains("2.0 - Click the icon to download</b><br><font size=3pt> </font><br>Fixes crash.<br>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("2.1<br><font size=3pt> </font><br>More<br>")) << text.toStdString();
    // Only the first update gets a download job. Its path comes from InstallerPath, not from the
    // URL's file name.
    ASSERT_EQ(dlg.Jobs().size(), 1u);
    EXPECT_EQ(dlg.Jobs()[0].url, "https://maker.example/P_2.0_setup.exe");
    EXPECT_EQ(dlg.Jobs()[0].path, InstallerPath("P", "2.0"));
}

TEST_F(MainDlgTest, ServerTextIsShownAsTextAndStaysInItsFolder) {
    struct Case {
        const char* name;
        std::string reply;
        int rows;
        QString shown; // empty: no balloon
    } cases[] = {
        {"no updates", "P\n0\n", 0, {}},
        {"empty", "", 0, {}},
        {"markup", Reply("<b>x</b>", "2.0", "https://x/i", "<img src=x onerror=y>"), 1,
         "&lt;b&gt;x&lt;/b&gt; - update is available"},
        {"path in the product", Reply("../../x", "2.0", "https://x/i"), 1, "../../x - update is available"},
        {"first update without a description", "P\n1\n2.0\nhttps://x/i\n0\n", 1,
         "<h3>P - update is available</h3><br><br><hr>"},
    };
    // Each case uses a new dialog. A reply with zero updates or no text adds no row and shows no
    // balloon. Server markup appears escaped, and a product holding a path still yields jobs
    // inside the installations folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainDlg dlg(QDBusConnection::sessionBus(), Settings());
        dlg.OnUpdateReply(c.reply);
        EXPECT_EQ(dlg.List()->topLevelItemCount(), c.rows);
        EXPECT_EQ(dlg.Balloon()->isVisible(), !c.shown.isEmpty());
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(dlg.Balloon()->Text().contains(c.shown)) << dlg.Balloon()->Text().toStdString();
        }
        EXPECT_FALSE(dlg.Balloon()->Text().contains("<b>x</b>"));
        EXPECT_FALSE(dlg.Balloon()->Text().contains("<img src=x"));
        // rfind with position 0 checks only whether the path starts with the folder and a slash.
        for (const InstallerJob& job : dlg.Jobs())
            EXPECT_EQ(job.path.rfind(InstallationsFolder() + "/", 0), 0u) << job.path;
    }
}

TEST_F(MainDlgTest, TheDownloadLinkLeadsToTheInstallLink) {
    MakerWeb web;
    ASSERT_TRUE(web.Started());
    const std::string stub = HelperPath("installer-stub");
    // The fixture serves the stub and a manifest for it, signed with the fixture's key. The
    // dialog's settings carry that key and CA, so the download can verify.
    web.Script(QJsonObject{{"/i/P.exe", QJsonArray{FileReply(stub)}},
                           {"/i/P.exe.manifest", QJsonArray{ManifestReply("P", "2.0", stub)}}});
    CMainDlg dlg(QDBusConnection::sessionBus(), Settings(&web));
    dlg.OnUpdateReply(Reply("P", "2.0", web.HttpsUrl() + "/i/P.exe"));
    ASSERT_TRUE(BalloonShows(dlg, "download_0"));
    // Index 1 names no job and must be ignored. The real link that follows still starts the
    // download and hides the balloon.
    emit BalloonLabel(dlg)->linkActivated("download_1"); // no such job
    emit BalloonLabel(dlg)->linkActivated("download_0");
    EXPECT_FALSE(dlg.Balloon()->isVisible());
    // The download and its verification run in the background, so the install link is awaited for
    // up to 30 seconds.
    ASSERT_TRUE(WaitFor([&] { return BalloonShows(dlg, "install_0"); }, 30000));
    QString text = dlg.Balloon()->Text();
    EXPECT_TRUE(text.startsWith("<h3>P - Update is ready to be installed</h3>")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(InstallerPath("P", "2.0")))) << text.toStdString();
    EXPECT_EQ(dlg.TrayIcon()->toolTip(), "Corvanta Updivo");
    // One request only: the ignored link fetched nothing and the download ran once.
    EXPECT_EQ(web.Requests("/i/P.exe").size(), 1u);

    // The install link starts the downloaded installer, which the stub records as one start logged
    // as "0".
    emit BalloonLabel(dlg)->linkActivated("install_0");
    ASSERT_TRUE(WaitFor([] { return !InstallerStarts().empty(); }, 20000));
    EXPECT_EQ(InstallerStarts(), std::vector<std::string>{"0"});
}

TEST_F(MainDlgTest, AnInstallerThatIsThereIsReadyWhenItVerifiesElseOffered) {
    MakerWeb web;
    ASSERT_TRUE(web.Started());
    const std::string stub = HelperPath("installer-stub");
    web.Script(QJsonObject{{"/i/P.exe", QJsonArray{FileReply(stub)}},
                           {"/i/P.exe.manifest", QJsonArray{ManifestReply("P", "2.0", stub)}}});
    std::string tampered = ReadFile(stub);
    tampered[100] ^= 1;
    struct Case {
        const char* name;
        std::string present;
        QString link;
    } cases[] = {{"verified", ReadFile(stub), "install_0"}, {"tampered", tampered, "download_0"}};
    // A file already at the installer path is checked before anything is offered. A verified file
    // gets the install link, and a tampered one gets the download link.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(InstallerPath("P", "2.0"), c.present);
        CMainDlg dlg(QDBusConnection::sessionBus(), Settings(&web));
        dlg.OnUpdateReply(Reply("P", "2.0", web.HttpsUrl() + "/i/P.exe"));
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
        // The balloon stays hidden until the existing file's check finishes.
        EXPECT_FALSE(dlg.Balloon()->isVisible()); // no offer before the file was verified
        ASSERT_TRUE(WaitFor([&] { return BalloonShows(dlg, c.link); }, 30000));
    }
    // In neither case was the installer fetched: the tampered file only led to a download offer.
    EXPECT_TRUE(web.Requests("/i/P.exe").empty());
}

TEST_F(MainDlgTest, TheTrayMenuShowsHidesAndExits) {
    CMainDlg dlg(QDBusConnection::sessionBus(), Settings());
    QSignalSpy closed(&dlg, &CMainDlg::Closed);
    // The default command follows visibility: Maximize while hidden, Minimize while shown.
    EXPECT_EQ(dlg.DefaultCommand(), dlg.Command("Maximize"));
    dlg.Command("Maximize")->trigger();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.DefaultCommand(), dlg.Command("Minimize"));
    dlg.Command("Minimize")->trigger();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.DefaultCommand(), dlg.Command("Maximize"));
    for (const char* command : {"&About", "Check for &Updates"})
        EXPECT_NE(dlg.Command(command), nullptr) << command;
    // Exit emits Closed, possibly later, and hides the tray icon.
    dlg.Command("E&xit")->trigger();
    EXPECT_TRUE(WaitFor([&] { return closed.count() == 1; }, 20000));
    EXPECT_FALSE(dlg.TrayIcon()->isVisible());
}

} // namespace
} // namespace updivo
