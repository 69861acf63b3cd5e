/*
 * Tests the crash-report dialog against a scripted local web server that records each request,
 * with message boxes captured by a recorder instead of shown and then checked by caption. Each
 * CMainDlg is built from a command line, and building it already sends the update-check request.
 * The tests wait until the check has answered, which enables the send button "1". They then fill
 * the contact fields and click inside a script that RunDialog queues into the dialog's own event
 * loop. The review ("201") and progress ("202") windows open modally from a click, so lambdas
 * queued before that click drive them from inside their loops. SetMakerSite points the dialog at
 * the server, and the fixture's server and recorder accumulate state across the cases of one test.
 */
#include "reporter/MainDlg.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "reporter/HttpClient.h"
#include "reporter/ReportTexts.h"
#include "reporter/StaticEx.h"
#include "reporter/TempFiles.h"
#include "reporter/UploadProgressDlg.h"
#include "tests/reporter/ReporterTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <random>

using namespace corvanta::test;

namespace {

// An update-available check reply; its first line carries markup that the details box must escape,
// and its address carries an "&" that must appear as "&amp;".
const char* const kUpdateReply =
    "<b>x</b>\n1\n2.0.0.1\nhttps://example.test/setup?a=1&b=2\n12\nFixes crash.\n";

// Finds a child of type T by object name; a missing one is reported with its id as a non-fatal
// failure and null is returned.
template <typename T = QWidget> T* Control(QWidget& dialog, const char* id) {
    T* control = dialog.findChild<T*>(id);
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// The review and progress windows are separate top-level windows rather than children of the
// dialog, so they are found by name among the visible top-level widgets; hidden ones are skipped,
// so a closed earlier window does not match.
QWidget* TopLevel(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// Runs the dialog with the script started once its loop runs; the dialog's result.
int RunDialog(CMainDlg& dialog, const std::function<void()>& script) {
    // A zero-delay single shot with the dialog as context fires only once exec has started the
    // event loop, so the script can click buttons and open nested windows; exec returns the code
    // the dialog ends with.
    QTimer::singleShot(0, &dialog, script);
    return dialog.exec();
}

bool CheckAnswered(CMainDlg& dialog) {
    // The send button stays disabled until the update check answers (see the preview test), so its
    // being enabled is the sign that the check has finished.
    return WaitFor([&] { return Control<QPushButton>(dialog, "1")->isEnabled(); });
}

// The first-name, last-name and e-mail edits, in that order; the contact tests read "1000" back as
// the first name and compare "1002" with the e-mail that was sent.
void FillContact(CMainDlg& dialog, const char* first, const char* last, const char* email) {
    Control<QLineEdit>(dialog, "1000")->setText(first);
    Control<QLineEdit>(dialog, "1001")->setText(last);
    Control<QLineEdit>(dialog, "1002")->setText(email);
}

std::string RandomBytes(std::size_t n) {
    // A fixed seed, so every call with the same n returns the same bytes; the send test compares
    // an uploaded entry with a second call's output.
    std::mt19937 random(7);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Keeps the fields' order, so comparing names also checks the order in which they were posted.
std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::vector<std::string> names;
    for (const auto& f : fields)
        names.push_back(f.first);
    return names;
}

// rfind with position 0 matches only at the start, so this lists the temp-folder names that begin
// with the prefix.
std::vector<std::string> TempArchives(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& name : TempFolderNames())
        if (name.rfind(prefix, 0) == 0)
            found.push_back(name);
    return found;
}

class ReportDialog : public ::testing::Test {
protected:
    // By default the check answers "no update" and the report reply merely contains the success
    // word amid other text, which the tests treat as a success; the third SetMakerSite argument is
    // the check's time limit, as the update-line test varies it.
    void SetUp() override {
        ASSERT_TRUE(web.Started());
        SetMakerSite(web.HttpUrl(), 0, 5000, 0);
        web.Script({{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Reply("no update available")}},
                    {MakerWeb::kReportPath, QJsonArray{MakerWeb::Reply("xxREPORT_SUCCEEDEDyy")}}});
        app = HelperPath("failing-app");
    }
    // Trusted certificates are set on CHttpClient itself and not on a client, so a TLS case would
    // otherwise carry over into later tests.
    void TearDown() override { CHttpClient::SetTrustedCertificates(""); }

    // The recorder keeps every box of the test, so looped cases take a count before each dialog
    // and compare against that count afterwards.
    std::vector<platform::MessageBoxRecord> BoxesCaptioned(const std::string& caption) {
        std::vector<platform::MessageBoxRecord> found;
        for (const auto& box : boxes.Records())
            if (box.caption == caption)
                found.push_back(box);
        return found;
    }

    MakerWeb web;
    platform::CMessageBoxRecorder boxes;
    std::string app;
};

} // namespace

// The banner follows /t: 0 gives the full sentence, 1 an empty text and 2 a single space. The
// application name comes from the version record, or from the product name when the record lacks a
// description; without any record neither the items nor the version form field exist.
TEST_F(ReportDialog, BannerApplicationItemsAndTheCheckFollowTheVersionRecord) {
    struct Case {
        const char* program;
        int type;
        const char* banner;
        const char* application; // "" when the items are not set
        std::vector<std::pair<std::string, std::string>> form;
    } cases[] = {
        {"failing-app",
         0,
         "Failing App has encountered a problem and needs to close.   We are sorry for the inconvenience.",
         "Failing App",
         {{"version", "1.2.3.4"}, {"app_file", "failing-app"}}},
        {"failing-app", 1, "", "Failing App", {{"version", "1.2.3.4"}, {"app_file", "failing-app"}}},
        {"failing-app", 2, " ", "Failing App", {{"version", "1.2.3.4"}, {"app_file", "failing-app"}}},
        {"failing-app-nodesc",
         0,
         "Failing Product has encountered a problem and needs to close.   We are sorry for the "
         "inconvenience.",
         "Failing Product",
         {{"version", "1.2.3.4"}, {"app_file", "failing-app-nodesc"}}},
        {"failing-app-norecord", 0, "", "", {{"app_file", "failing-app-norecord"}}},
    };
    std::size_t checks = 0;
    for (const auto& c : cases) {
        // Only constructed, never executed: construction alone starts the check that the lines
        // below wait for.
        CMainDlg dialog("/a " + HelperPath(c.program) + " /t " + std::to_string(c.type));
        EXPECT_EQ(Control<CStaticEx>(dialog, "1006")->GetText().toStdString(), c.banner)
            << c.program << c.type;
        EXPECT_EQ(Control<CStaticEx>(dialog, "1006")->GetBkColor(), QColor(Qt::white));
        EXPECT_FALSE(Control<CStaticEx>(dialog, "1005")->GetIcon().isNull());
        const CSystemInfo& items = dialog.State().m_items;
        if (*c.application) {
            EXPECT_EQ(items.GetValue("Application"), c.application);
            EXPECT_EQ(items.GetValue("Application Version"), "1.2.3.4");
        } else {
            EXPECT_EQ(items.Find("Application"), -1);
            EXPECT_EQ(items.Find("Application Version"), -1);
        }
        EXPECT_NE(items.Find("Operating System"), -1);
        // The server's request list grows across cases, so the count expected is cumulative.
        ASSERT_TRUE(web.WaitForRequests(MakerWeb::kCheckPath, ++checks));
        QJsonObject request = web.Requests(MakerWeb::kCheckPath).back();
        EXPECT_EQ(Fields(request), c.form) << c.program;
        EXPECT_EQ(request["agent"].toString(), "Corvanta Notifex 1.0");
        EXPECT_EQ(request["content_type"].toString(), "application/x-www-form-urlencoded");
        // Waits for the answer so that no check is still running when the dialog is destroyed at
        // the end of the iteration.
        EXPECT_TRUE(CheckAnswered(dialog));
    }
    EXPECT_TRUE(boxes.Records().empty());

    // Without a version record the report still goes, without the application's items.
    CMainDlg dialog("/a " + HelperPath("failing-app-norecord"));
    // The same program again, this time sent: a missing version record does not block the report.
    int result = RunDialog(dialog, [&] {
        ASSERT_TRUE(CheckAnswered(dialog));
        FillContact(dialog, "Ann", "Lee", "ann@example.test");
        Control<QPushButton>(dialog, "1")->click();
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(web.Requests(MakerWeb::kReportPath).size(), 1u);
    // Compared with the full list in the send test, only the two application items are missing.
    EXPECT_EQ(Names(Fields(web.Requests(MakerWeb::kReportPath)[0])),
              (std::vector<std::string>{"operating system", "first name", "last name", "e-mail", "event type",
                                        "comments", "reporter_version"}));
}

// Files given with /f and a registry key given with /r go into a preview archive in that order,
// followed by the items file. A /f path that does not exist is left out without an error.
TEST_F(ReportDialog, ThePreviewArchiveHoldsTheFilesThenTheItemsAndEverythingGoesAtTheEnd) {
    std::string a = DataRoot() + "/crash.log";
    std::string b = DataRoot() + "/state.dmp";
    WriteFile(a, "log");
    WriteFile(b, "dump");
    platform::CRegKey key;
    // Creates the key so that the /r export has something to write.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\X"), ERROR_SUCCESS);
    std::string preview;
    {
        // The dialog lives only in this block, so the checks after it see what its destruction
        // removed.
        CMainDlg dialog("/a " + app + " /f " + a + " Log /f " + b + " Dump /r HKLM\\Software\\X /f " +
                        DataRoot() + "/missing.txt Missing");
        preview = dialog.State().m_previewArchive;
        EXPECT_EQ(preview, ReportTempFolder() + "temprept_0.zip");
        EXPECT_EQ(ZipEntries(preview),
                  (std::vector<std::string>{"crash.log", "state.dmp", "registry_0.txt", "sysinfo_0.txt"}));
        EXPECT_NE(ZipEntry(preview, "sysinfo_0.txt").find("application version: 1.2.3.4\r\n"),
                  std::string::npos);
        EXPECT_TRUE(dialog.CheckStarted());
        // Both the send button and the details button "1015" wait for the check; the next line
        // checks the details button is hidden.
        EXPECT_FALSE(Control(dialog, "1")->isEnabled()); // until the check answers
        EXPECT_FALSE(Control(dialog, "1015")->isVisibleTo(&dialog));
        EXPECT_TRUE(CheckAnswered(dialog));
    }
    // The report files are consumed; exports, items file and preview archive go too.
    EXPECT_FALSE(FileExists(a));
    EXPECT_FALSE(FileExists(b));
    EXPECT_TRUE(TempFolderNames().empty());
}

// An empty reply counts as an update. "No update" shows the details button disabled, while a reply
// with other text first, an HTTP 500, a stall or a dropped connection all give "unable". Only the
// stall and the drop raise an Error box. With the button shown, the label ends 5 pixels left of
// it; otherwise the label stretches to the button's right edge.
TEST_F(ReportDialog, TheUpdateLineShowsTheCheckResult) {
    struct Case {
        QJsonObject reply;
        const char* label;
        bool detailsShown;
        bool detailsEnabled;
        bool errorBox;
    } cases[] = {
        {MakerWeb::Reply(kUpdateReply), "Update available! Please check before submitting report.", true,
         true, false},
        {MakerWeb::Reply(""), "Update available! Please check before submitting report.", true, true, false},
        {MakerWeb::Reply("no update available"), "No new updates", true, false, false},
        {MakerWeb::Reply("required parameters missing\nno update available"), "Unable to check for updates",
         false, false, false},
        {MakerWeb::Reply("no update available", 500), "Unable to check for updates", false, false, false},
        {MakerWeb::Mode("stall"), "Unable to check for updates", false, false, true},
        {MakerWeb::Mode("drop"), "Unable to check for updates", false, false, true},
    };
    for (const auto& c : cases) {
        // A short check time only where the server stalls or drops: a loaded machine answers slowly.
        SetMakerSite(web.HttpUrl(), 0, c.errorBox ? 1000 : 30000, 0);
        web.Script({{MakerWeb::kCheckPath, QJsonArray{c.reply}}});
        // The count before this case's dialog, since earlier cases' boxes stay recorded.
        std::size_t before = BoxesCaptioned("Error").size();
        CMainDlg dialog("/a " + app);
        ASSERT_TRUE(CheckAnswered(dialog)) << c.label;
        auto* label = Control<QLabel>(dialog, "1014");
        auto* details = Control<QPushButton>(dialog, "1015");
        EXPECT_EQ(label->text().toStdString(), c.label);
        EXPECT_FALSE(Control(dialog, "1010")->isVisibleTo(&dialog));
        EXPECT_EQ(details->isVisibleTo(&dialog), c.detailsShown) << c.label;
        if (c.detailsShown) {
            EXPECT_EQ(details->isEnabled(), c.detailsEnabled) << c.label;
            EXPECT_EQ(label->geometry().left() + label->width(), details->geometry().left() - 5);
        } else {
            EXPECT_EQ(label->geometry().right(), details->geometry().right());
        }
        auto errors = BoxesCaptioned("Error");
        ASSERT_EQ(errors.size(), before + (c.errorBox ? 1 : 0)) << c.label;
        if (c.errorBox) {
            EXPECT_NE(errors.back().text.find("Communication Error"), std::string::npos);
            EXPECT_NE(errors.back().text.find("(line 132)"), std::string::npos);
            // The box is owned by the dialog's window, so it sits over the dialog.
            EXPECT_EQ(errors.back().owner, dialog.Window());
            EXPECT_EQ(errors.back().type, MB_OK | MB_ICONSTOP | MB_TOPMOST);
        }
    }
}

// The first dialog gets the update reply; the second gets a reply whose second line is 0. Clicking
// details then shows no box at all. OpenDownloadUrl accepts only https addresses that have a host.
TEST_F(ReportDialog, TheDetailsBoxShowsTheReplyEscapedAndOpensOnlyHttps) {
    web.Script(
        {{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Reply(kUpdateReply),
                                           MakerWeb::Reply("Product\n0\n1.0\nhttps://a.test\n3\nabc\n")}}});
    {
        CMainDlg dialog("/a " + app);
        ASSERT_TRUE(CheckAnswered(dialog));
        Control<QPushButton>(dialog, "1015")->click();
        auto details = BoxesCaptioned("Download Software Update?");
        ASSERT_EQ(details.size(), 1u);
        EXPECT_EQ(details[0].type, MB_YESNO | MB_ICONINFORMATION);
        EXPECT_EQ(details[0].owner, dialog.Window());
        const std::string& text = details[0].text;
        // rfind at 0 checks that the text starts with the escaped first line followed by the
        // question.
        EXPECT_EQ(
            text.rfind(
                "<h3>&lt;b&gt;x&lt;/b&gt;New update is available - would you like to download it? </h3>", 0),
            0u);
        EXPECT_NE(text.find("<a href='https://example.test/setup?a=1&amp;b=2'>"), std::string::npos);
        EXPECT_NE(
            text.find(
                "2.0.0.1 - Click the icon to download</b><br><font size=3pt> </font><br>Fixes crash.\n"),
            std::string::npos);
        // The raw markup from the reply must not appear anywhere in the box.
        EXPECT_EQ(text.find("<b>x</b>"), std::string::npos);
    }
    {
        // N = 0: the button does nothing.
        CMainDlg dialog("/a " + app);
        ASSERT_TRUE(CheckAnswered(dialog));
        Control<QPushButton>(dialog, "1015")->click();
        // Still one box in all: the one from the first dialog, none from this click.
        EXPECT_EQ(BoxesCaptioned("Download Software Update?").size(), 1u);
    }
    // Only an https address with a host goes to the browser.
    for (const char* url : {"file:///etc/passwd", "/usr/bin/xterm", "http://example.test/setup",
                            "javascript:x", "https:///nohost", ""})
        EXPECT_FALSE(CMainDlg::OpenDownloadUrl(url)) << url;
}

// A quoted description with a space is read as one argument, /t 7 becomes the event type "7", and
// the first name is trimmed. The files travel in one multipart field holding a zip, with binary
// content unchanged. No report archive is left behind afterwards.
TEST_F(ReportDialog, SendPostsTheItemsTheReporterVersionAndTheCheckedFiles) {
    std::string log = DataRoot() + "/crash.log";
    std::string dump = DataRoot() + "/state.dmp";
    WriteFile(log, "log text");
    WriteFile(dump, RandomBytes(2000));
    CMainDlg dialog("/a " + app + " /f " + log + " \"The log\" /f " + dump + " Dump /t 7");
    int result = RunDialog(dialog, [&] {
        ASSERT_TRUE(CheckAnswered(dialog));
        FillContact(dialog, " Ann ", "Lee", "ann@example.test");
        Control<QPlainTextEdit>(dialog, "1003")->setPlainText("It crashed.");
        Control<QPushButton>(dialog, "1")->click();
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(web.Requests(MakerWeb::kReportPath).size(), 1u);
    QJsonObject request = web.Requests(MakerWeb::kReportPath)[0];
    EXPECT_EQ(request["agent"].toString(), "Corvanta Notifex 1.0");
    EXPECT_TRUE(request["content_type"].toString().startsWith("multipart/form-data; boundary="));
    auto fields = Fields(request);
    EXPECT_EQ(Names(fields), (std::vector<std::string>{
                                 "application", "application version", "operating system", "first name",
                                 "last name", "e-mail", "event type", "comments", "reporter_version"}));
    // Yields the first field of that name, or "(none)" so that a missing field shows in the
    // failure message instead of an empty match.
    auto value = [&](const std::string& name) {
        for (const auto& f : fields)
            if (f.first == name)
                return f.second;
        return std::string("(none)");
    };
    EXPECT_EQ(value("application"), "Failing App");
    EXPECT_EQ(value("first name"), "Ann");
    EXPECT_EQ(value("event type"), "7");
    EXPECT_EQ(value("comments"), "It crashed.");
    EXPECT_EQ(value("reporter_version"), "1.0.0.1");
    QJsonArray files = request["files"].toArray();
    ASSERT_EQ(files.size(), 1);
    QJsonObject file = files[0].toObject();
    EXPECT_EQ(file["field"].toString(), "report.zip");
    EXPECT_EQ(file["filename"].toString(), "report_0.zip");
    std::string uploaded = file["saved"].toString().toStdString();
    EXPECT_EQ(ZipEntries(uploaded), (std::vector<std::string>{"crash.log", "state.dmp"}));
    EXPECT_EQ(ZipEntry(uploaded, "state.dmp"), RandomBytes(2000));
    EXPECT_TRUE(TempArchives("report_").empty());
    EXPECT_TRUE(boxes.Records().empty());
}

// Row 0 of the review list is the log and row 2 the system information. Unchecking them affects
// only the upload, and Cancel ("2") keeps the earlier choices. Files deleted after construction
// give no archive field at all, while the preview archive always keeps every file and the items.
TEST_F(ReportDialog, UncheckedPartsStayOutOfTheUploadButNotOutOfThePreview) {
    std::string log = DataRoot() + "/crash.log";
    std::string dump = DataRoot() + "/state.dmp";
    WriteFile(log, "log text");
    WriteFile(dump, "dump");
    const std::vector<std::string> all{
        "application", "application version", "operating system", "first name",      "last name",
        "e-mail",      "event type",          "comments",         "reporter_version"};
    struct Case {
        bool uncheckLog;
        bool uncheckSystem;
        bool cancelReview;
        bool removeFiles;
        std::vector<std::string> fields;
        std::vector<std::string> entries; // empty: no archive field
    } cases[] = {
        {true, false, false, false, all, {"state.dmp"}},
        {false, true, false, false, {"reporter_version"}, {"crash.log", "state.dmp"}},
        {true, true, true, false, all, {"crash.log", "state.dmp"}}, // Cancel keeps what was
        {false, false, false, true, all, {}},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        // Rewritten each case, since a finished dialog deletes its report files.
        WriteFile(log, "log text");
        WriteFile(dump, "dump");
        CMainDlg dialog("/a " + app + " /f " + log + " Log /f " + dump + " Dump");
        // Removed after construction, so the dialog has listed them but they are gone when the
        // report is sent.
        if (c.removeFiles) {
            std::remove(log.c_str());
            std::remove(dump.c_str());
        }
        int result = RunDialog(dialog, [&] {
            ASSERT_TRUE(CheckAnswered(dialog));
            FillContact(dialog, "Ann", "Lee", "ann@example.test");
            // The review dialog: uncheck, then OK.
            QTimer::singleShot(0, &dialog, [&] {
                QWidget* review = nullptr;
                ASSERT_TRUE(WaitFor([&] { return (review = TopLevel("201")) != nullptr; }));
                auto* list = review->findChild<QTreeWidget*>("1007");
                if (c.uncheckLog)
                    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
                if (c.uncheckSystem)
                    list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
                review->findChild<QPushButton*>(c.cancelReview ? "2" : "1")->click();
            });
            Control<QPushButton>(dialog, "1004")->click();
            // After Cancel both flags stay set whatever rows were unchecked.
            EXPECT_EQ(dialog.State().m_files[0].send, !c.uncheckLog || c.cancelReview);
            EXPECT_EQ(dialog.State().m_sendSystemInfo, !c.uncheckSystem || c.cancelReview);
            Control<QPushButton>(dialog, "1")->click();
        });
        EXPECT_EQ(result, IDOK);
        ASSERT_TRUE(web.WaitForRequests(MakerWeb::kReportPath, ++sent));
        QJsonObject request = web.Requests(MakerWeb::kReportPath).back();
        // Unchecking system information drops every field but reporter_version, the contact fields
        // included.
        EXPECT_EQ(Names(Fields(request)), c.fields);
        QJsonArray files = request["files"].toArray();
        if (c.entries.empty()) {
            EXPECT_TRUE(files.isEmpty());
        } else {
            ASSERT_EQ(files.size(), 1);
            EXPECT_EQ(ZipEntries(files[0].toObject()["saved"].toString().toStdString()), c.entries);
        }
        if (!c.removeFiles) {
            // The preview archive was built at construction and is untouched by the review
            // choices.
            EXPECT_EQ(ZipEntries(dialog.State().m_previewArchive),
                      (std::vector<std::string>{"crash.log", "state.dmp", "sysinfo_0.txt"}));
        }
    }
}

// The question appears when a contact field is empty after trimming, so an e-mail of one space
// counts as empty. Yes sends anyway with an empty e-mail, while No keeps the dialog open. The
// first name is trimmed in its edit either way.
TEST_F(ReportDialog, TheContactQuestionComesOnlyWhenAFieldIsEmpty) {
    struct Case {
        const char* first;
        const char* email;
        int answer;
        bool asked;
        bool sent;
    } cases[] = {
        {"Ann", "ann@example.test", IDYES, false, true},
        {"Ann", " ", IDYES, true, true},
        {"  Ann  ", "", IDNO, true, false},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        // Every box from now on is answered with this case's answer.
        boxes.SetAnswer(c.answer);
        std::size_t asked = BoxesCaptioned("Missing Information").size();
        CMainDlg dialog("/a " + app);
        int result = RunDialog(dialog, [&] {
            ASSERT_TRUE(CheckAnswered(dialog));
            FillContact(dialog, c.first, "Lee", c.email);
            Control<QPushButton>(dialog, "1")->click();
            // After No the dialog stays open, so the script ends it to let exec return.
            if (dialog.isVisible())
                dialog.done(IDCANCEL);
        });
        auto questions = BoxesCaptioned("Missing Information");
        ASSERT_EQ(questions.size(), asked + (c.asked ? 1 : 0)) << c.first;
        if (c.asked) {
            EXPECT_EQ(questions.back().text, kMissingInformationText);
            EXPECT_EQ(questions.back().type, MB_YESNO | MB_ICONEXCLAMATION);
        }
        EXPECT_EQ(result, c.sent ? IDOK : IDCANCEL);
        if (c.sent) {
            ASSERT_TRUE(web.WaitForRequests(MakerWeb::kReportPath, ++sent));
            for (const auto& field : Fields(web.Requests(MakerWeb::kReportPath).back())) {
                if (field.first == "e-mail") {
                    // A whitespace-only address is sent as an empty field.
                    EXPECT_EQ(field.second, std::string(c.email) == " " ? "" : c.email);
                }
            }
        } else {
            EXPECT_EQ(web.Requests(MakerWeb::kReportPath).size(), sent);
            EXPECT_EQ(Control<QLineEdit>(dialog, "1000")->text(), "Ann"); // trimmed
        }
    }
}

// Both an empty reply and one with markup lack the success word. The dialog stays open and an
// Error box shows the reply escaped in italics with a link to the contact page on the configured
// site. No report archive remains.
TEST_F(ReportDialog, AReplyWithoutTheSuccessWordKeepsTheDialogOpen) {
    for (const char* reply : {"", "REPORT_FAILED <script>"}) {
        web.Script({{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Reply("no update available")}},
                    {MakerWeb::kReportPath, QJsonArray{MakerWeb::Reply(reply)}}});
        std::size_t before = BoxesCaptioned("Error").size();
        CMainDlg dialog("/a " + app);
        int result = RunDialog(dialog, [&] {
            ASSERT_TRUE(CheckAnswered(dialog));
            FillContact(dialog, "Ann", "Lee", "ann@example.test");
            Control<QPushButton>(dialog, "1")->click();
            EXPECT_TRUE(dialog.isVisible());
            dialog.done(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        auto errors = BoxesCaptioned("Error");
        ASSERT_EQ(errors.size(), before + 1);
        EXPECT_NE(errors.back().text.find("<h3><font color=red>Invalid Response</font></h3>"),
                  std::string::npos);
        EXPECT_NE(errors.back().text.find("<i>" + EscapeHtml(reply) + "</i>"), std::string::npos);
        EXPECT_NE(errors.back().text.find("<a href='" + web.HttpUrl() + "/VrelWeb/contact.htm'>"),
                  std::string::npos);
        EXPECT_TRUE(TempArchives("report_").empty());
    }
}

// The abort button "1011" and Escape on the progress window "202" each ask the Warning question.
// No lets the upload finish, whereas Yes during a held-back reply leaves the dialog open, closes
// the connection and deletes the archive.
TEST_F(ReportDialog, AbortAsksAndOnlyYesStopsTheUpload) {
    std::string big = DataRoot() + "/big.dmp";
    WriteFile(big, RandomBytes(300000)); // 300 steps of 10 ms at least: time to ask twice
    web.Script(
        {{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Reply("no update available")}},
         {MakerWeb::kReportPath, QJsonArray{MakerWeb::Reply("REPORT_SUCCEEDED"), MakerWeb::Mode("stall")}}});
    // First: No, by the button and by Escape; the upload goes on and succeeds.
    boxes.SetAnswer(IDNO);
    {
        CMainDlg dialog("/a " + app + " /f " + big + " Dump");
        int result = RunDialog(dialog, [&] {
            ASSERT_TRUE(CheckAnswered(dialog));
            FillContact(dialog, "Ann", "Lee", "ann@example.test");
            QTimer::singleShot(0, &dialog, [&] {
                QWidget* progress = nullptr;
                ASSERT_TRUE(WaitFor([&] { return (progress = TopLevel("202")) != nullptr; }));
                progress->findChild<QPushButton*>("1011")->click();
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(progress, &escape);
            });
            Control<QPushButton>(dialog, "1")->click();
        });
        EXPECT_EQ(result, IDOK);
        auto questions = BoxesCaptioned("Warning");
        ASSERT_EQ(questions.size(), 2u);
        EXPECT_EQ(questions[0].text, "Are you sure you want to abort uploading the report?");
        EXPECT_EQ(questions[0].type, MB_YESNO | MB_ICONWARNING);
    }
    // Then Yes while the server holds the reply back: not sent, the connection closed, no archive.
    boxes.SetAnswer(IDYES);
    // A small file is enough here, because the second scripted reply stalls and holds the upload
    // open.
    WriteFile(big, RandomBytes(1000));
    CMainDlg dialog("/a " + app + " /f " + big + " Dump");
    bool stillOpen = false;
    int result = RunDialog(dialog, [&] {
        ASSERT_TRUE(CheckAnswered(dialog));
        FillContact(dialog, "Ann", "Lee", "ann@example.test");
        QTimer::singleShot(0, &dialog, [&] {
            // The second request is this dialog's; the first came from the dialog above.
            ASSERT_TRUE(web.WaitForRequests(MakerWeb::kReportPath, 2));
            TopLevel("202")->findChild<QPushButton*>("1011")->click();
        });
        Control<QPushButton>(dialog, "1")->click();
        stillOpen = dialog.isVisible();
        dialog.done(IDCANCEL);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(web.WaitForEvent("closed"));
    EXPECT_TRUE(TempArchives("report_").empty());
}

// The check stalls, so destroying the dialog must end its pending request; the server then sees
// the connection closed, and no box appears.
TEST_F(ReportDialog, ClosingDuringTheCheckEndsItsThread) {
    web.Script({{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Mode("stall")}}});
    {
        CMainDlg dialog("/a " + app);
        ASSERT_TRUE(web.WaitForRequests(MakerWeb::kCheckPath, 1));
    }
    EXPECT_TRUE(web.WaitForEvent("closed"));
    EXPECT_TRUE(boxes.Records().empty());
}

// With the server's CA trusted, both the https address and the same port under the name localhost
// reach the server. Without that trust both requests fail with client error 60, and a plain-http
// address fails without reaching the server. Each failing case shows two Error boxes.
TEST_F(ReportDialog, OverTlsOnlyATrustedServerGetsTheReportAndPlainHttpStaysHome) {
    struct Case {
        std::string url;
        bool trusted;
        bool reaches;
        const char* error; // in the boxes, "" for none
    } cases[] = {
        {web.HttpsUrl(), true, true, ""},
        {"https://localhost:" + web.HttpsUrl().substr(web.HttpsUrl().rfind(':') + 1), true, true, ""},
        {web.HttpsUrl(), false, false, "HTTP Client Error 60"},
        {"http://192.0.2.1", false, false, "HTTP Client Error 1 ("},
    };
    for (const auto& c : cases) {
        SetMakerSite(c.url, 30000, 30000, 0); // every case ends by itself: none waits for these
        // An empty string clears the trust, so only the cases marked trusted carry the CA file.
        CHttpClient::SetTrustedCertificates(c.trusted ? web.CaFile() : "");
        std::size_t requests = web.Requests(MakerWeb::kReportPath).size();
        std::size_t before = BoxesCaptioned("Error").size();
        CMainDlg dialog("/a " + app);
        int result = RunDialog(dialog, [&] {
            ASSERT_TRUE(CheckAnswered(dialog));
            FillContact(dialog, "Ann", "Lee", "ann@example.test");
            Control<QPushButton>(dialog, "1")->click();
            if (dialog.isVisible())
                dialog.done(IDCANCEL);
        });
        EXPECT_EQ(result, c.reaches ? IDOK : IDCANCEL) << c.url;
        EXPECT_EQ(web.Requests(MakerWeb::kReportPath).size(), requests + (c.reaches ? 1 : 0)) << c.url;
        auto errors = BoxesCaptioned("Error");
        if (*c.error) {
            // One for the check (line 132), one for the report (175 before anything is sent, 319 later).
            ASSERT_EQ(errors.size(), before + 2) << c.url;
            // Both the check's box and the report's box name the communication error and this
            // case's error text.
            for (std::size_t i = before; i < errors.size(); ++i) {
                EXPECT_NE(errors[i].text.find("Communication Error"), std::string::npos);
                EXPECT_NE(errors[i].text.find(c.error), std::string::npos) << errors[i].text;
            }
            EXPECT_NE(errors[before].text.find("(line 132)"), std::string::npos);
        } else {
            EXPECT_EQ(errors.size(), before) << c.url;
        }
    }
}

namespace {

// Counts the questions asked; the presenter is a plain function, so the count lives in a global
// instead of a capture.
int g_questions = 0;

// Keeps the abort question open until the upload has reported its success, then answers No.
int AnswerNoOnceSent(const platform::MessageBoxRecord& box) {
    ++g_questions;
    EXPECT_EQ(box.text, "Are you sure you want to abort uploading the report?");
    // The question's owner is the progress window, which must still be open while the question
    // waits.
    auto* progress = qobject_cast<CUploadProgressDlg*>(TopLevel("202"));
    EXPECT_NE(progress, nullptr);
    // Holds the question open until the upload has reported success, so the success arrives while
    // the abort question is still unanswered.
    EXPECT_TRUE(WaitFor([&] { return progress && progress->ReportSent(); }));
    return IDNO;
}

} // namespace

TEST(ReportDialogQuestion, ASuccessThatArrivesWhileTheAbortQuestionIsOpenWins) {
    MakerWeb web;
    ASSERT_TRUE(web.Started());
    SetMakerSite(web.HttpUrl());
    web.Script({{MakerWeb::kCheckPath, QJsonArray{MakerWeb::Reply("no update available")}},
                {MakerWeb::kReportPath, QJsonArray{MakerWeb::Reply("REPORT_SUCCEEDED")}}});
    // Installs the function above as the box presenter, so the abort question blocks inside it
    // instead of being answered at once.
    platform::Internal::SetMessageBoxPresenter(&AnswerNoOnceSent);
    std::string dump = DataRoot() + "/state.dmp";
    WriteFile(dump, RandomBytes(100000)); // 100 steps of 10 ms at least: time to ask
    CMainDlg dialog("/a " + HelperPath("failing-app") + " /f " + dump + " Dump");
    int result = RunDialog(dialog, [&] {
        ASSERT_TRUE(CheckAnswered(dialog));
        FillContact(dialog, "Ann", "Lee", "ann@example.test");
        QTimer::singleShot(0, &dialog, [&] {
            QWidget* progress = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (progress = TopLevel("202")) != nullptr; }));
            progress->findChild<QPushButton*>("1011")->click();
        });
        Control<QPushButton>(dialog, "1")->click();
    });
    // One question, a sent report and IDOK: the No after success neither repeats the question nor
    // undoes the send.
    EXPECT_EQ(g_questions, 1);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(web.Requests(MakerWeb::kReportPath).size(), 1u);
}

// Both the check reply and the report reply are one byte too long. The check reports "unable"
// without a box, and the report fails as an invalid response with an empty reply text.
TEST_F(ReportDialog, AReplyLongerThanTheBufferTakesIsAFailure) {
    QJsonObject huge = MakerWeb::Reply("REPORT_SUCCEEDED no update available ");
    huge["size"] = 8388609; // one byte past what a buffer appends
    web.Script({{MakerWeb::kCheckPath, QJsonArray{huge}}, {MakerWeb::kReportPath, QJsonArray{huge}}});
    CMainDlg dialog("/a " + app);
    int result = RunDialog(dialog, [&] {
        ASSERT_TRUE(CheckAnswered(dialog));
        EXPECT_EQ(Control<QLabel>(dialog, "1014")->text(), "Unable to check for updates");
        FillContact(dialog, "Ann", "Lee", "ann@example.test");
        Control<QPushButton>(dialog, "1")->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.done(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    auto errors = BoxesCaptioned("Error");
    ASSERT_EQ(errors.size(), 1u); // the check's failure is no kit error: no box for it
    EXPECT_NE(errors[0].text.find("Invalid Response"), std::string::npos);
    EXPECT_NE(errors[0].text.find("<i></i>"), std::string::npos);
}
