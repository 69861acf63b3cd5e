// The settings sheet as a user meets it: opened by the panel's cell (code 16) on the camera's own
// window, edited, applied and confirmed; the store is read back by corvanta-reg, and the alarms the
// pages set up reach their fixtures.
#include "settings/SettingsSurveillanceAlarmsEmail.h"
#include "settings/SettingsSurveillanceAlarmsFTP.h"
#include "settings/SettingsSurveillanceMotion.h"
#include "tests/camera/MainWindowFixture.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"
#include "tests/scheduler/EditorTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

using namespace corvanta::test;

namespace {

// The stored value as corvanta-reg shows it ("<missing>" when it is not stored).
std::string Query(const std::string& name, const std::string& section = "Alarms") {
    // corvanta-reg runs as its own process, so this reads what reached the store rather than the
    // app's in-memory tree; its printed value keeps a trailing newline, which is why expected
    // values end in "\n".
    auto r = RunProgram(
        {HelperPath("corvanta-reg"), "query", "HKLM\\" + CameraKey("cam1") + "\\" + section, name});
    return r.status == 0 ? r.out : "<missing>";
}

// The recursive exact search must find exactly one tree item; making it current switches the
// sheet's active page, which is returned, or null when nothing matched.
CSettingsTreePropPage* Select(CSettingsTreePropSheet& sheet, const char* item) {
    const auto found = sheet.Tree()->findItems(item, Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(found.size(), 1) << item;
    if (found.isEmpty())
        return nullptr;
    sheet.Tree()->setCurrentItem(found.front());
    return qobject_cast<CSettingsTreePropPage*>(sheet.GetActivePage());
}

void Type(QLineEdit* edit, const QString& text) {
    // Selecting first makes the typed text replace the field's contents instead of being added to
    // them.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

class SettingsSheetUser : public MainWindowFixture {
protected:
    void SetUp() override {
        // The camera is prepared on the fixture's port, with a small 160 by 120 picture stored
        // before the window starts.
        PrepareCamera("cam1", port);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionX", 160);
        StoreDword(CameraKey("cam1") + "\\VideoDriver", "ResolutionY", 120);
        CSettingsTreePropSheet::SetRecordedAnswer(0);
    }
};

} // namespace

TEST_F(SettingsSheetUser, ApplyFillsTheTreeCancelKeepsTheStoreAndOkSavesIt) {
    Start();
    const std::string subjectBefore = Query("EmailAlarmSubject");
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Lumivue: cam1 - Settings");
        EXPECT_EQ(sheet.GetActivePageClass(), RUNTIME_CLASS(CSettingsSurveillanceMotion));
        EXPECT_EQ(sheet.GetOwnerWindow(), cell.Id());
        auto* email = Select(sheet, "E-mail");
        ASSERT_NE(email, nullptr);
        email->Control<QCheckBox>(297)->click();
        Type(email->Control<QLineEdit>(234), "Door");
        // Apply copies the page values into the app's settings tree only; the next two checks show
        // the tree changed while the store did not.
        QTest::mouseClick(sheet.ApplyButton(), Qt::LeftButton);
        EXPECT_EQ(app->Settings()->GetString("Alarms\\EmailAlarmSubject"), "Door");
        EXPECT_EQ(Query("EmailAlarmSubject"), subjectBefore);
        // Cancel after Apply leaves the applied value in the tree, and the store still holds the
        // earlier subject.
        sheet.PressCancel();
    });
    EXPECT_EQ(Query("EmailAlarmSubject"), subjectBefore);
    EXPECT_EQ(app->Settings()->GetString("Alarms\\EmailAlarmSubject"), "Door");

    // OK: the pages shown apply and the whole tree is stored, values of every scope included.
    ASSERT_TRUE(app->Settings()->SetDWord("VideoDriver\\Update", 1, 0));
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* motion = Select(sheet, "Motion");
        ASSERT_NE(motion, nullptr);
        // This radio button is the choice that is stored as TrackingMode 14 and makes the window
        // start tracking.
        motion->Control<QRadioButton>(1552)->click();
        sheet.PressOk();
    });
    EXPECT_EQ(Query("TrackingMode", "Tracking"), "14\n");
    EXPECT_EQ(Query("EmailAlarmSubject"), "Door\n");
    EXPECT_EQ(Query("Update", "VideoDriver"), "1\n");
    // Tracking is polled for because it may begin only after OK has returned.
    EXPECT_TRUE(WaitFor([&] { return window->IsTracking() != FALSE; }));
}

TEST_F(SettingsSheetUser, TheAlarmsSetUpOnThePagesReachTheirServers) {
    SmtpFixture smtp;
    FtpFixture ftp;
    ASSERT_TRUE(smtp.Started());
    ASSERT_TRUE(ftp.Started());
    std::filesystem::create_directories(ftp.Root() + "/pub");
    PtyModem modem;
    ASSERT_FALSE(modem.Path().empty());
    SetTelephonyPorts(modem.Path());
    // Each value is read through the environment when the camera starts, so both are set before
    // Start.
    setenv("CORVANTA_MODEM_REPLY_MS", "1500", 1);
    // Time for each server's reply on a loaded machine; the stalled upload waits this long once.
    setenv("CORVANTA_ALARM_REPLY_MS", "5000", 1);
    Start();
    ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }));
    // Every message box shown from here on is recorded; the three upload tests below each show
    // one.
    platform::CMessageBoxRecorder boxes;
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* email = Select(sheet, "E-mail");
        ASSERT_NE(email, nullptr);
        email->Control<QCheckBox>(297)->click();
        Type(email->Control<QLineEdit>(1018), "a@x.org");
        Type(email->Control<QLineEdit>(232), "127.0.0.1");
        Type(email->Control<QLineEdit>(234), "Motion at the door");
        auto* ftpPage = Select(sheet, "FTP");
        ASSERT_NE(ftpPage, nullptr);
        ftpPage->Control<QCheckBox>(296)->click();
        Type(ftpPage->Control<QLineEdit>(1495), "127.0.0.1");
        Type(ftpPage->Control<QLineEdit>(1497), "alarm");
        Type(ftpPage->Control<QLineEdit>(1498), "secret");
        Type(ftpPage->Control<QLineEdit>(1496), "pub");
        // An image count of 2 is why the first upload reports 2 images and FtpAlarmThread later
        // returns 2.
        ftpPage->Control<QComboBox>(1499)->setCurrentText("2");
        // The test uploads through the camera with the typed account; a bad login uploads none.
        QTest::mouseClick(ftpPage->Control<QPushButton>(1524), Qt::LeftButton);
        // With the wrong password the second upload stores nothing and reports 0.
        Type(ftpPage->Control<QLineEdit>(1498), "wrong");
        QTest::mouseClick(ftpPage->Control<QPushButton>(1524), Qt::LeftButton);
        Type(ftpPage->Control<QLineEdit>(1498), "secret");
        // A server that stalls: the test returns at the senders' time limit.
        ASSERT_TRUE(ftp.Rule("stall STOR"));
        QTest::mouseClick(ftpPage->Control<QPushButton>(1524), Qt::LeftButton);
        ASSERT_TRUE(ftp.Rule("clear"));
        auto* pager = Select(sheet, "Pager");
        ASSERT_NE(pager, nullptr);
        pager->Control<QCheckBox>(298)->click();
        Type(pager->Control<QLineEdit>(299), "5,7");
        sheet.PressOk();
    });
    ASSERT_EQ(boxes.Records().size(), 3u);
    EXPECT_EQ(boxes.Records()[0].text, "2 images successfully uploaded.");
    EXPECT_EQ(boxes.Records()[1].text, "0 images successfully uploaded.");
    EXPECT_EQ(boxes.Records()[2].text, "0 images successfully uploaded.");
    // The store holds the password sealed: neither it nor its hexadecimal form shows.
    const std::string stored = Query("FtpAlarmPassword");
    EXPECT_EQ(stored.rfind("sealed-v1:", 0), 0u) << stored;
    // The hexadecimal encoding of the password must not appear in the stored value either.
    EXPECT_EQ(stored.find(CSettingsSurveillanceAlarmsFTP::EncodePassword("secret", "alarm")),
              std::string::npos);

    // The next alarms go out with what the pages stored.
    std::filesystem::remove_all(ftp.Root() + "/pub");
    std::filesystem::create_directories(ftp.Root() + "/pub");
    EXPECT_EQ(window->FtpAlarmThread(), 2);
    for (const char* name : {"/pub/cam1_00.jpg", "/pub/cam1_01.jpg"})
        EXPECT_EQ(ReadWholeFile(ftp.Root() + name).substr(0, 3), "\xFF\xD8\xFF") << name;
    EXPECT_EQ(window->EmailAlarmThread(), 1);
    const QJsonObject session = smtp.NextSession();
    const std::string data = session["data"].toString().toLatin1().toStdString();
    // The scripted modem answers CONNECT, so the pager alarm can dial.
    ASSERT_TRUE(modem.Script("CONNECT"));
    EXPECT_EQ(window->PagerAlarmThread(), 1);
    std::vector<std::string> dialled;
    // Only dial commands are kept; exactly one is expected, carrying the number typed on the Pager
    // page.
    for (const std::string& command : modem.Commands(2))
        if (command.rfind("cmd ATD", 0) == 0)
            dialled.push_back(command);
    EXPECT_EQ(dialled, std::vector<std::string>{"cmd ATD5,7"});
    EXPECT_NE(data.find("Subject: Motion at the door"), std::string::npos) << data.substr(0, 600);
}

TEST_F(SettingsSheetUser, ANewMotionFolderTakesTheNextMotionFrame) {
    const std::string before = DataRoot() + "/motion-before", after = DataRoot() + "/motion-after";
    // The motion folder stored before start is replaced through the page's folder picker; the new
    // folder must already exist for the picker to select it.
    StoreString(CameraKey("cam1") + "\\Capture\\Motion", "Directory", before);
    ASSERT_TRUE(std::filesystem::create_directories(after));
    Start();
    ASSERT_TRUE(WaitFor([&] { return HasFrame(window); }));
    OpenFromCell([&](CSettingsTreePropSheet& sheet) {
        auto* capture = Select(sheet, "Capture");
        ASSERT_NE(capture, nullptr);
        // The handler is registered before the click because the button opens the picker as a
        // modal dialog, which blocks until it is accepted.
        WhenModal([&](QDialog* dialog) {
            auto* picker = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(picker);
            picker->selectFile(QString::fromStdString(after));
            dialog->accept();
        });
        QTest::mouseClick(capture->Control<QPushButton>(1546), Qt::LeftButton);
        sheet.PressOk();
    });
    EXPECT_EQ(Query("Directory", "Capture\\Motion"), after + "\n");
    int elapsed = 0;
    // Archive 0 is the motion archive, so a saved frame has to land under the newly chosen folder.
    EXPECT_GT(window->SaveSurveillanceImage(elapsed, 0), 0);
    std::size_t files = 0;
    // The folder is walked recursively because frames are written into subfolders rather than into
    // the folder itself.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(after))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_GT(files, 0u);
}
