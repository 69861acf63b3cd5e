/*
 * Checks that answering Yes to a download offer opens only an https address. Three offers are
 * served in turn by the scripted site: a file URL, a local program path and an https address. A
 * fixture xdg-open, found first on PATH, logs whatever is opened.
 */
#include "platform/MessageBox.h"
#include "reporter/MainDlg.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>

using namespace corvanta::test;

// Needs a desktop session's services (an X server): the offscreen platform opens no addresses.
TEST(NotifexDownload, YesOpensOnlyAnHttpsAddressInTheBrowser) {
    std::string opened = DataRoot() + "/opened.log";
    setenv("CORVANTA_XDG_OPEN_LOG", opened.c_str(), 1);
    setenv("PATH", (FixturePath("xdg-open") + ":" + std::getenv("PATH")).c_str(), 1);
    // Clears the browser variables so that opening goes through the recording xdg-open and not a
    // browser named in the environment.
    unsetenv("BROWSER");
    unsetenv("DEFAULT_BROWSER");
    MakerWeb web;
    ASSERT_TRUE(web.Started());
    SetMakerSite(web.HttpUrl());
    QJsonArray replies;
    for (const char* url : {"file:///etc/passwd", "/usr/bin/xterm", "https://example.test/setup?v=2"})
        replies.append(MakerWeb::Reply(std::string("Product\n1\n2.0\n") + url + "\n4\nnew!\n"));
    web.Script({{MakerWeb::kCheckPath, replies}});

    platform::CMessageBoxRecorder boxes; // answers Yes, the first button
    for (int i = 0; i < 3; ++i) {
        // Each dialog consumes the next scripted reply and shows one message box, which the
        // recorder answers Yes.
        CMainDlg dialog("/a " + HelperPath("failing-app"));
        ASSERT_TRUE(WaitFor([&] { return dialog.findChild<QPushButton*>("1")->isEnabled(); }));
        dialog.findChild<QPushButton*>("1015")->click();
    }
    ASSERT_EQ(boxes.Records().size(), 3u);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(opened).find('\n') != std::string::npos; }));
    // The log holds only the https line, so the file URL and the program path were refused.
    EXPECT_EQ(ReadFile(opened), "https://example.test/setup?v=2\n");
}
