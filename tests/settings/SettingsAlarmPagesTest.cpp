// The e-mail, FTP, pager and sound pages over a recording host, with the SMTP fixture and the
// modem on a pseudo-terminal.
#include "platform/MessageBox.h"
#include "settings/SettingsSurveillanceAlarmsEmail.h"
#include "settings/SettingsSurveillanceAlarmsFTP.h"
#include "settings/SettingsSurveillanceAlarmsPager.h"
#include "settings/SettingsSurveillanceAlarmsSound.h"
#include "tests/fixtures/alarm-servers/AlarmServers.h"
#include "tests/settings/SettingsTestHost.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace corvanta::test;

namespace {

// The e-mail page with the alarm on and input that passes.
CSettingsSurveillanceAlarmsEmail* EmailReady(SheetUnderTest& s, const std::string& server) {
    auto* page = s.Select<CSettingsSurveillanceAlarmsEmail>("E-mail");
    // Turns the e-mail alarm on; the first case below expects no refusal while it is off.
    page->Control<QCheckBox>(297)->click();
    Type(page->Control<QLineEdit>(1018), "a@x.org");
    Type(page->Control<QLineEdit>(232), QString::fromStdString(server));
    return page;
}

} // namespace

// Each row sets every control directly. CheckInput must then pass with no box, or refuse with
// exactly one box and leave focus on control focus. The rows expect an address to need a dot after
// its @; spaces around it or two addresses joined by ';' still pass. They also expect localhost to
// be refused as a server, and an empty number list to be refused only while the delay box is
// checked.
TEST(EmailPage, ChecksItsInputWhenTheAlarmIsOn) {
    const struct {
        bool alarm;
        const char* address;
        const char* server;
        int attach;          // entry of the Attach list, -1 none
        bool delay;          // "Delay at least"
        int number;          // entry of the number list, -1 none
        const char* refusal; // null: passes
        // Id of the control that must hold focus after the refusal; 0 where the row passes.
        int focus;
    } cases[] = {
        {false, "nobody", "nowhere", -1, true, -1, nullptr, 0},
        {true, "a@x", "smtp.x.org", 1, false, 0, "Invalid Email Address!", 1018},
        {true, "a.b@x", "smtp.x.org", 1, false, 0, "Invalid Email Address!", 1018},
        {true, " a@x.org ", "smtp.x.org", 1, false, 0, nullptr, 0},
        {true, "a@x.org;b@y.org", "smtp.x.org", 1, false, 0, nullptr, 0},
        {true, "a@x.org", "localhost", 1, false, 0, "Invalid Outgoing Server!", 232},
        {true, "a@x.org", "smtp.x.org", -1, false, 0,
         "Please choose how many images would you like send with the E-mail.", 1520},
        {true, "a@x.org", "smtp.x.org", 1, true, -1,
         "You must choose a number for the delay between two email alarms.", 288},
        {true, "a@x.org", "smtp.x.org", 1, false, -1, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.server);
        // A fresh host and sheet for each row keep one row's settings out of the next.
        RecordingHost host;
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceAlarmsEmail>("E-mail");
        if (c.alarm)
            page->Control<QCheckBox>(297)->click();
        page->Control<QLineEdit>(1018)->setText(c.address);
        page->Control<QLineEdit>(232)->setText(c.server);
        page->Control<QComboBox>(1520)->setCurrentIndex(c.attach);
        page->Control<QCheckBox>(1518)->setChecked(c.delay);
        page->Control<QComboBox>(288)->setCurrentIndex(c.number);
        platform::CMessageBoxRecorder boxes;
        // CheckInput gives TRUE when the input passes; the recorder then holds the boxes it
        // showed.
        EXPECT_EQ(page->CheckInput() != FALSE, c.refusal == nullptr);
        if (!c.refusal) {
            EXPECT_TRUE(boxes.Records().empty());
            continue;
        }
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.refusal});
        EXPECT_EQ(page->window()->focusWidget(), page->Control<QWidget>(c.focus));
    }
    // The unit message.
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = EmailReady(s, "smtp.x.org");
    // With everything else as EmailReady leaves it, only the delay's unit list is emptied, and
    // that alone must refuse.
    page->Control<QComboBox>(1519)->setCurrentIndex(-1);
    platform::CMessageBoxRecorder boxes;
    EXPECT_FALSE(page->CheckInput());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "You must choose a time unit for the delay between two email alarms."});
}

// The host saves c.saved frames while two images are asked for. With 2 saved the message must
// carry two JPEG parts, with 1 it carries none, and the success box shows both times.
TEST(EmailPage, ASampleCarriesTheImagesOnlyWhenAllWereSaved) {
    SmtpFixture smtp;
    ASSERT_TRUE(smtp.Started());
    const struct {
        int saved;
        int parts;
    } cases[] = {{2, 2}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        RecordingHost host;
        // How many images the host manages to save for the sample.
        host.frames = c.saved;
        SheetUnderTest s(host);
        auto* page = EmailReady(s, "127.0.0.1");
        // Picks the Attach entry "2", the number of images asked for.
        Choose(page->Control<QComboBox>(1520), page->Control<QComboBox>(1520)->findText("2"));
        platform::CMessageBoxRecorder boxes;
        // Button 1320 sends a sample through the SMTP fixture, which records the session's
        // commands and data.
        QTest::mouseClick(page->Control<QPushButton>(1320), Qt::LeftButton);
        const QJsonObject session = smtp.NextSession();
        const QJsonArray commands = session["commands"].toArray();
        ASSERT_GE(commands.size(), 3);
        EXPECT_EQ(commands[1].toString(), "MAIL FROM: <a@x.org>");
        // Latin-1 turns each character of the message into one byte for the plain text search
        // below.
        const std::string data = session["data"].toString().toLatin1().toStdString();
        int parts = 0;
        // Searching again from at + 1 counts each "image/jpeg" once; for the case {2, 2} the count
        // must reach 2.
        for (std::size_t at = data.find("image/jpeg"); at != std::string::npos;
             at = data.find("image/jpeg", at + 1))
            ++parts;
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"A sample Email was successfully to 'a@x.org'."});
    }
}

TEST(EmailPage, AStalledServerEndsTheSampleWithTheSendersReport) {
    SmtpFixture smtp; // its reply limit is short
    ASSERT_TRUE(smtp.Started());
    // Under this rule the send does not complete normally, yet the page must still show some box,
    // and none of its texts may claim success.
    ASSERT_TRUE(smtp.Rule("stall DOT once"));
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = EmailReady(s, "127.0.0.1");
    platform::CMessageBoxRecorder boxes;
    QTest::mouseClick(page->Control<QPushButton>(1320), Qt::LeftButton);
    ASSERT_FALSE(boxes.Records().empty());
    for (const std::string& text : boxes.Texts())
        EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
}

// The stored text is tied to the user name. Decoding under the same user gives the password back;
// under another user it still succeeds but gives something else. The stored text must never hold
// the plain password.
TEST(FtpPage, ThePasswordIsKeptUnderTheUserName) {
    const struct {
        const char* password;
        const char* user;
        const char* readAs; // the user it is read back under
        bool same;
    } cases[] = {{"secret", "alarm", "alarm", true},
                 {"secret", "alarm", "other", false},
                 {"", "alarm", "alarm", true},
                 {"a much longer password of many blocks", "u", "u", true}};
    for (const auto& c : cases) {
        const std::string stored = CSettingsSurveillanceAlarmsFTP::EncodePassword(c.password, c.user);
        // find of an empty string matches at 0, so for the empty password a one-byte text is
        // searched for instead.
        EXPECT_EQ(stored.find(c.password[0] ? c.password : "\x01"), std::string::npos);
        std::string back;
        ASSERT_TRUE(CSettingsSurveillanceAlarmsFTP::DecodePassword(stored, c.readAs, back));
        EXPECT_EQ(back == c.password, c.same) << c.password;
    }
    // An empty password is stored as an empty string. DecodePassword must report failure for both
    // malformed texts below and for a hex text under an empty user.
    EXPECT_EQ(CSettingsSurveillanceAlarmsFTP::EncodePassword("", "alarm"), "");
    std::string back = "x";
    EXPECT_FALSE(CSettingsSurveillanceAlarmsFTP::DecodePassword("XYZ", "alarm", back));
    EXPECT_FALSE(CSettingsSurveillanceAlarmsFTP::DecodePassword("ABC", "alarm", back));
    EXPECT_FALSE(CSettingsSurveillanceAlarmsFTP::DecodePassword("00112233AABBCCDD", "", back));

    // Through the page: a round trip, a new user re-keys it, an empty user stores no password.
    RecordingHost host;
    {
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceAlarmsFTP>("FTP");
        page->Control<QCheckBox>(296)->click();
        Type(page->Control<QLineEdit>(1495), "ftp.x.org");
        Type(page->Control<QLineEdit>(1497), "alarm");
        Type(page->Control<QLineEdit>(1498), "secret");
        EXPECT_EQ(page->Control<QLineEdit>(1498)->echoMode(), QLineEdit::Password);
        page->Control<QRadioButton>(1523)->click();
        s.sheet.PressOk();
    }
    const std::string hex = host.root.GetString("Alarms\\FtpAlarmPassword");
    EXPECT_EQ(hex, CSettingsSurveillanceAlarmsFTP::EncodePassword("secret", "alarm"));
    EXPECT_EQ(host.root.GetDWord("Alarms\\FtpAlarmNameAsTime"), 0u);
    {
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceAlarmsFTP>("FTP");
        // The stored text is decoded under the stored user, so the reopened page shows the typed
        // password.
        EXPECT_EQ(page->Control<QLineEdit>(1498)->text(), "secret");
        // Changing only the user must make OK encode the same password again under the new name.
        Type(page->Control<QLineEdit>(1497), "other");
        s.sheet.PressOk();
    }
    EXPECT_EQ(host.root.GetString("Alarms\\FtpAlarmPassword"),
              CSettingsSurveillanceAlarmsFTP::EncodePassword("secret", "other"));
    {
        // With the alarm off an empty user passes; the password goes with it.
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceAlarmsFTP>("FTP");
        // The stored alarm is on, so this click turns it off; then an empty user passes and the
        // password is stored empty.
        page->Control<QCheckBox>(296)->click();
        page->Control<QLineEdit>(1497)->clear();
        s.sheet.PressOk();
    }
    EXPECT_EQ(host.root.GetString("Alarms\\FtpAlarmPassword"), "");
}

TEST(FtpPage, AnUndecodablePasswordShowsEmptyAndStaysUntilOneIsTyped) {
    RecordingHost host;
    host.root.SetString("Alarms\\FtpAlarmUser", "alarm", 0);
    host.root.SetString("Alarms\\FtpAlarmPassword", "not hex", 0);
    {
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceAlarmsFTP>("FTP");
        // An undecodable password shows as empty, yet OK without typing one must leave the stored
        // text as it was.
        EXPECT_EQ(page->Control<QLineEdit>(1498)->text(), "");
        page->Control<QCheckBox>(296)->click();
        Type(page->Control<QLineEdit>(1495), "ftp.x.org");
        s.sheet.PressOk();
    }
    EXPECT_EQ(host.root.GetString("Alarms\\FtpAlarmPassword"), "not hex");
    {
        SheetUnderTest s(host);
        auto* page = s.Select("FTP");
        ASSERT_TRUE(page->Control<QCheckBox>(296)->isChecked());
        // A typed password replaces it, encoded under the stored user "alarm".
        Type(page->Control<QLineEdit>(1498), "new");
        s.sheet.PressOk();
    }
    EXPECT_EQ(host.root.GetString("Alarms\\FtpAlarmPassword"),
              CSettingsSurveillanceAlarmsFTP::EncodePassword("new", "alarm"));
}

// With the alarm on, the test button 1524 checks the input first. Each bad field gives one box
// captioned "Invalid Input", puts focus on that field and leaves the host with no recorded upload.
// A user of spaces only is refused like an empty one.
TEST(FtpPage, ChecksItsInputAndTestsWithTheTypedAccount) {
    const struct {
        const char* server;
        const char* user;
        const char* images;
        const char* refusal;
        int focus;
    } cases[] = {
        {"localhost", "alarm", "2", "Invalid Ftp Server!", 1495},
        {"ftp.x.org", "  ", "2", "Invalid user name!", 1497},
        {"ftp.x.org", "alarm", "", "Please choose the number of images to upload!", 1499},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        RecordingHost host;
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceAlarmsFTP>("FTP");
        page->Control<QCheckBox>(296)->click();
        page->Control<QLineEdit>(1495)->setText(c.server);
        page->Control<QLineEdit>(1497)->setText(c.user);
        page->Control<QComboBox>(1499)->setCurrentText(c.images);
        platform::CMessageBoxRecorder boxes;
        QTest::mouseClick(page->Control<QPushButton>(1524), Qt::LeftButton);
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text, c.refusal);
        EXPECT_EQ(boxes.Records()[0].caption, "Invalid Input");
        EXPECT_EQ(page->window()->focusWidget(), page->Control<QWidget>(c.focus));
        // Take returns what the host recorded; empty means no upload ran.
        EXPECT_TRUE(host.Take().empty());
    }
    // With the alarm off the test runs unchecked; the box says how many went, 0 included.
    for (int uploaded : {2, 0}) {
        RecordingHost host;
        host.uploaded = uploaded;
        SheetUnderTest s(host);
        auto* page = s.Select<CSettingsSurveillanceAlarmsFTP>("FTP");
        page->Control<QLineEdit>(1495)->setText("127.0.0.1");
        page->Control<QLineEdit>(1497)->setText("alarm");
        page->Control<QLineEdit>(1498)->setText("secret");
        page->Control<QComboBox>(1499)->setCurrentText("2");
        platform::CMessageBoxRecorder boxes;
        QTest::mouseClick(page->Control<QPushButton>(1524), Qt::LeftButton);
        // The host records the upload with the typed server, user and password and the chosen
        // image count. The box repeats the count the host reports, 0 included.
        EXPECT_EQ(host.Take(), (std::vector<std::string>{"ftp 127.0.0.1 alarm secret  00 2"}));
        EXPECT_EQ(boxes.Texts(),
                  std::vector<std::string>{std::to_string(uploaded) + " images successfully uploaded."});
    }
}

TEST(PagerPage, TestDialsTheNumberAsTyped) {
    PtyModem modem;
    ASSERT_FALSE(modem.Path().empty());
    SetTelephonyPorts(modem.Path());
    setenv("CORVANTA_MODEM_REPLY_MS", "1500", 1);
    // Scripts the pseudo-terminal modem's answer as CONNECT.
    ASSERT_TRUE(modem.Script("CONNECT"));
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsSurveillanceAlarmsPager>("Pager");
    page->Control<QLineEdit>(299)->setText("1,2");
    platform::CMessageBoxRecorder boxes;
    QTest::mouseClick(page->Control<QPushButton>(1524), Qt::LeftButton);
    std::vector<std::string> dialled;
    // Only the dial and hang-up commands are kept, so the modem's other commands don't affect the
    // check. The number must go out as typed, comma included.
    for (const std::string& command : modem.Commands(4))
        if (command.rfind("cmd ATD", 0) == 0 || command == "cmd ATH")
            dialled.push_back(command);
    EXPECT_EQ(dialled, (std::vector<std::string>{"cmd ATD1,2", "cmd ATH"}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please check if you received the page."});

    // A modem that refuses the call: the dialer's report only.
    ASSERT_TRUE(modem.Script("ERROR"));
    platform::CMessageBoxRecorder refused;
    QTest::mouseClick(page->Control<QPushButton>(1524), Qt::LeftButton);
    // Only the dialer's report shows, not the page's "check if you received" box.
    EXPECT_EQ(refused.Texts(), std::vector<std::string>{"lineMakeCall failed.\n"});
    modem.Commands();

    // No ports: the dialer's message only.
    SetTelephonyPorts("");
    // With the port list emptied there is no device to dial.
    platform::CMessageBoxRecorder none;
    QTest::mouseClick(page->Control<QPushButton>(1524), Qt::LeftButton);
    EXPECT_EQ(none.Texts(), std::vector<std::string>{"There are no telephony devices installed."});
}

TEST(PagerPage, ARefusedDelayStoresNothingEvenWithTheAlarmOff) {
    RecordingHost host;
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsSurveillanceAlarmsPager>("Pager");
    // The registered delay of 300 s shows as 5 with minutes as the unit: 300 / 60 = 5.
    EXPECT_EQ(page->Control<QComboBox>(288)->currentText(), "5"); // the registered 300 s
    EXPECT_EQ(page->Control<QComboBox>(1519)->currentText(), "minute(s)");
    page->Control<QLineEdit>(299)->setText("555");
    page->Control<QComboBox>(1519)->setCurrentIndex(-1);
    platform::CMessageBoxRecorder boxes;
    // With the alarm still off, the empty unit list is refused at OK and the typed 555 must not be
    // stored.
    s.sheet.PressOk();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{
                                 "You must choose a time unit for the delay between two pager alarms."});
    EXPECT_EQ(s.sheet.result(), QDialog::Accepted); // the sheet closes all the same
    EXPECT_EQ(host.root.GetString("Alarms\\PagerAlarmPhoneNumber"), "");
}

TEST(SoundPage, AChosenFileIsStoredAtOk) {
    RecordingHost host;
    const std::string wave = DataRoot() + "/bell.wav";
    std::ofstream(wave) << "RIFF";
    SheetUnderTest s(host);
    auto* page = s.Select<CSettingsSurveillanceAlarmsSound>("Sound");
    // Answers the file dialog that button 1491 opens by selecting the wave file and accepting.
    WhenModal([&](QDialog* dialog) {
        auto* picker = qobject_cast<QFileDialog*>(dialog);
        ASSERT_TRUE(picker);
        picker->selectFile(QString::fromStdString(wave));
        dialog->accept();
    });
    QTest::mouseClick(page->Control<QPushButton>(1491), Qt::LeftButton);
    // Choosing the file leaves the page unmodified, yet OK must still store the path.
    EXPECT_FALSE(page->IsModified());
    s.sheet.PressOk();
    EXPECT_EQ(host.root.GetString("Alarms\\SoundAlarmWaveFile"), wave);
}
