/*
 * Builds the FTP alarm page, loads it from the "Alarms" section and writes it back in OnOK. The
 * alarm check box switches the schedule button, the account fields, the image count, the naming
 * choice, the delay controls and the test button through EnableControls. CheckInput runs before
 * the page is left and before a test upload, but only while the alarm is on. The password passes
 * through EncodePassword and DecodePassword with the trimmed user name as key, so the name saved
 * beside it must be the one it was encrypted with. m_keepStoredPassword carries a stored password
 * that does not decode through OnOK untouched until the user types a new one.
 */
#include "settings/SettingsSurveillanceAlarmsFTP.h"

#include "common/Buffer.h"
#include "common/Helpers.h"
#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Ids that follow the alarm check box; EnableControls dereferences each one, so every id must name
// a control once OnInitDialog has built the page.
const int kSwitched[] = {284, 1495, 1496, 1497, 1498, 1499, 1521, 1518, 288, 1519, 1522, 1523};

} // namespace

CSettingsSurveillanceAlarmsFTP::CSettingsSurveillanceAlarmsFTP(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsSurveillanceAlarmsFTP), "Surveillance::Alarms::FTP",
                            host) {}

// Appends the password to the buffer, encrypts it with the user name as key and turns the result
// into hex text. Any failing step, or a thrown C string, gives an empty result, the same as an
// empty password does.
std::string CSettingsSurveillanceAlarmsFTP::EncodePassword(const std::string& password,
                                                           const std::string& user) {
    // Blowfish takes no empty key.
    if (password.empty() || user.empty())
        return {};
    try {
        CBuffer buffer(CBuffer::kWipe);
        if (!buffer.Append(password) || !buffer.Encrypt(user) || !buffer.Char2Hex())
            return {};
        return std::string(reinterpret_cast<const char*>(buffer.GetData()),
                           static_cast<std::size_t>(buffer.GetLength()));
    } catch (const char*) {
        return {};
    }
}

// Undoes EncodePassword in reverse order: hex to bytes, then decryption with the user name. An
// empty stored value is valid and gives an empty password, so a password saved without a user
// reads back empty; a non-empty value needs a user.
bool CSettingsSurveillanceAlarmsFTP::DecodePassword(const std::string& stored, const std::string& user,
                                                    std::string& password) {
    // Cleared first, so every failing path leaves the output empty.
    password.clear();
    if (stored.empty())
        return true;
    if (user.empty())
        return false;
    try {
        CBuffer buffer(CBuffer::kWipe);
        if (!buffer.Append(stored) || !buffer.Hex2Char() || !buffer.Decrypt(user))
            return false;
        password = buffer.GetString();
        return true;
    } catch (const char*) {
        return false;
    }
}

BOOL CSettingsSurveillanceAlarmsFTP::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* alarm = Named(new QCheckBox("Send images to FTP on Motion", this), 296);
    top->addWidget(alarm);
    top->addWidget(MakeScheduleButton(284, "SCHEDULE_FTP_ALARM", 1026, "FTP Alarm"));
    auto* test = Named(new QPushButton("Test", this), 1524);
    top->addWidget(test);
    top->addStretch(1);
    layout->addLayout(top);

    auto* account = new QGroupBox("FTP Account", this);
    auto* grid = new QGridLayout(account);
    auto* server = Named(new QLineEdit(account), 1495);
    auto* user = Named(new QLineEdit(account), 1497);
    auto* password = Named(new QLineEdit(account), 1498);
    password->setEchoMode(QLineEdit::Password);
    auto* folder = Named(new QLineEdit(account), 1496);
    auto* passive = Named(new QCheckBox("Passive FTP Mode", account), 1521);
    grid->addWidget(new QLabel("FTP Server", account), 0, 0);
    grid->addWidget(server, 0, 1);
    grid->addWidget(new QLabel("User:", account), 1, 0);
    grid->addWidget(user, 1, 1);
    grid->addWidget(new QLabel("Password:", account), 2, 0);
    grid->addWidget(password, 2, 1);
    grid->addWidget(new QLabel("Directory:", account), 3, 0);
    grid->addWidget(folder, 3, 1);
    grid->addWidget(passive, 4, 1);
    layout->addWidget(account);

    auto* uploadRow = new QHBoxLayout;
    auto* images = Named(new QComboBox(this), 1499);
    // Editable, so a stored count outside 1 to 10 still shows; CheckInput only requires that some
    // text is there.
    images->setEditable(true);
    for (int i = 1; i <= 10; ++i)
        images->addItem(QString::number(i));
    uploadRow->addWidget(new QLabel("Upload", this));
    uploadRow->addWidget(images);
    uploadRow->addWidget(new QLabel("images", this));
    uploadRow->addStretch(1);
    layout->addLayout(uploadRow);

    auto* naming = new QGroupBox("Naming Convention Images", this);
    auto* namingLayout = new QVBoxLayout(naming);
    auto* byTime = Named(new QRadioButton("Time of capture:\nYYYYMMDD-HHMMSS.000.jpg", naming), 1522);
    auto* byName = Named(
        new QRadioButton(
            "Camera name and capturing order:\n{NAME}_{ORDER}.jpg\ne.g.: CAMERA1_01.jpg, ...., etc", naming),
        1523);
    namingLayout->addWidget(byTime);
    namingLayout->addWidget(byName);
    layout->addWidget(naming);
    layout->addLayout(MakeDelaySelector("between 2 Ftp Alarms."));
    layout->addStretch(1);

    connect(alarm, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls(on);
        SetModified(TRUE);
    });
    connect(test, &QPushButton::clicked, this, &CSettingsSurveillanceAlarmsFTP::OnTest);
    // textEdited is not emitted by setText, so loading marks nothing modified.
    for (QLineEdit* edit : {server, folder, user, password})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
    // Any keystroke in the password drops the kept stored value, and OnOK then encodes the typed
    // text.
    connect(password, &QLineEdit::textEdited, this, [this] { m_keepStoredPassword = false; });
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{passive, byTime, byName})
        connect(button, &QAbstractButton::clicked, this, [this] { SetModified(TRUE); });
    connect(images, &QComboBox::activated, this, [this] { SetModified(TRUE); });

    m_section = FindSection("Alarms");
    if (m_section) {
        alarm->setChecked(m_section->GetDWord("FtpAlarm") != 0);
        folder->setText(QString::fromStdString(m_section->GetString("FtpAlarmDirectory")));
        images->setCurrentText(QString::number(static_cast<int>(m_section->GetDWord("FtpAlarmImages"))));
        server->setText(QString::fromStdString(m_section->GetString("FtpAlarmServer")));
        const std::string userName = m_section->GetString("FtpAlarmUser");
        user->setText(QString::fromStdString(userName));
        passive->setChecked(m_section->GetDWord("FtpAlarmPassive") != 0);
        std::string plain;
        // A failed decode leaves the field empty and keeps the stored value, so applying the page
        // does not overwrite it with the encoding of an empty field.
        if (DecodePassword(m_section->GetString("FtpAlarmPassword"), userName, plain))
            password->setText(QString::fromStdString(plain));
        else
            m_keepStoredPassword = true;
        (m_section->GetDWord("FtpAlarmNameAsTime") != 0 ? byTime : byName)->setChecked(true);
        LoadDelay(m_section->GetDWord("FtpAlarmEnableDelay"), m_section->GetDWord("FtpAlarmDelay"));
    }
    EnableControls(alarm->isChecked());
    return TRUE;
}

void CSettingsSurveillanceAlarmsFTP::EnableControls(bool on) {
    for (int id : kSwitched)
        Control<QWidget>(id)->setEnabled(on);
}

BOOL CSettingsSurveillanceAlarmsFTP::CheckInput() {
    if (!Control<QCheckBox>(296)->isChecked())
        return TRUE;
    auto refuse = [this](const char* text, int focus) {
        Box(text, "Invalid Input", MB_ICONERROR);
        Focus(focus);
        return FALSE;
    };
    // The server needs a dot, the user a non-blank name (also the password key) and the count any
    // text.
    if (TrimBlanks(Control<QLineEdit>(1495)->text().toStdString()).find('.') == std::string::npos)
        return refuse("Invalid Ftp Server!", 1495);
    if (TrimBlanks(Control<QLineEdit>(1497)->text().toStdString()).empty())
        return refuse("Invalid user name!", 1497);
    if (Control<QComboBox>(1499)->currentText().isEmpty())
        return refuse("Please choose the number of images to upload!", 1499);
    if (DelayEnabled()) {
        if (DelayNumberText().empty())
            return refuse("You must choose a number for the delay between two Ftp alarms.", 288);
        if (DelayUnitText().empty())
            return refuse("You must choose a time unit for the delay between two Ftp alarms.", 1519);
    }
    return TRUE;
}

void CSettingsSurveillanceAlarmsFTP::OnTest() {
    if (!CheckInput())
        return;
    int uploaded = 0;
    {
        CWaitCursor wait;
        // Server and user are trimmed as in OnOK; password and folder go as typed.
        uploaded = GetHost()->FtpUploadFile(
            TrimBlanks(Control<QLineEdit>(1495)->text().toStdString()),
            TrimBlanks(Control<QLineEdit>(1497)->text().toStdString()),
            Control<QLineEdit>(1498)->text().toStdString(), Control<QLineEdit>(1496)->text().toStdString(),
            Control<QCheckBox>(1521)->isChecked() ? TRUE : FALSE,
            Control<QRadioButton>(1522)->isChecked() ? TRUE : FALSE,
            PageNumber(Control<QComboBox>(1499)->currentText().toStdString()));
    }
    // The count is shown whatever it is, 0 included.
    Box(std::to_string(uploaded) + " images successfully uploaded.", "", MB_OK);
}

void CSettingsSurveillanceAlarmsFTP::OnOK() {
    if (m_section) {
        const std::string server = TrimBlanks(Control<QLineEdit>(1495)->text().toStdString());
        const std::string user = TrimBlanks(Control<QLineEdit>(1497)->text().toStdString());
        m_section->SetDWord("FtpAlarm", Control<QCheckBox>(296)->isChecked() ? 1 : 0, 0);
        m_section->SetString("FtpAlarmDirectory", Control<QLineEdit>(1496)->text().toStdString(), 0);
        m_section->SetDWord(
            "FtpAlarmImages",
            static_cast<DWORD>(PageNumber(Control<QComboBox>(1499)->currentText().toStdString())), 0);
        // The user is trimmed before it serves as key, matching the FtpAlarmUser value written
        // below, so the next load decrypts with the same name. Renaming the user re-encrypts the
        // shown password under the new name, except while an undecodable value is being kept.
        if (!m_keepStoredPassword)
            m_section->SetString("FtpAlarmPassword",
                                 EncodePassword(Control<QLineEdit>(1498)->text().toStdString(), user), 0);
        m_section->SetString("FtpAlarmServer", server, 0);
        m_section->SetString("FtpAlarmUser", user, 0);
        m_section->SetDWord("FtpAlarmPassive", Control<QCheckBox>(1521)->isChecked() ? 1 : 0, 0);
        m_section->SetDWord("FtpAlarmNameAsTime", Control<QRadioButton>(1522)->isChecked() ? 1 : 0, 0);
        m_section->SetDWord("FtpAlarmEnableDelay", DelayEnabled(), 0);
        // StoreDelay receives the delay that was stored before this write.
        m_section->SetDWord("FtpAlarmDelay", StoreDelay(m_section->GetDWord("FtpAlarmDelay")), 0);
    }
    CSettingsTreePropPage::OnOK();
}
