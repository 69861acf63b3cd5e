/*
 * Builds the e-mail alarm page, loads it from the "Alarms" section and writes it back in OnOK. The
 * alarm check box enables or disables the schedule button, the fields, the attach choice, the
 * delay controls and the sample button together through EnableControls. CheckInput runs before the
 * page is left and before a sample message, and it validates only while the alarm is on.
 * OnSendSample builds a message from the fields as they stand, attaches snapshots saved by the
 * host and sends it before returning.
 */
#include "settings/SettingsSurveillanceAlarmsEmail.h"

#include "common/Helpers.h"
#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "recording/EmailMessage.h"
#include "recording/SmtpMailer.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Ids that follow the alarm check box; EnableControls dereferences each one, so every id must name
// a control once OnInitDialog has built the page.
const int kSwitched[] = {282, 232, 1018, 234, 1318, 1520, 1518, 288, 1519, 1320};

} // namespace

CSettingsSurveillanceAlarmsEmail::CSettingsSurveillanceAlarmsEmail(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsSurveillanceAlarmsEmail), "Surveillance::Alarms::E-mail",
                            host) {}

BOOL CSettingsSurveillanceAlarmsEmail::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* alarm = Named(new QCheckBox("Send an E-Mail on Motion", this), 297);
    top->addWidget(alarm);
    top->addWidget(MakeScheduleButton(282, "SCHEDULE_EMAIL_ALARM", 1027, "E-mail Alarm"));
    auto* sample = Named(new QPushButton("&Send  a sample message", this), 1320);
    top->addWidget(sample);
    top->addStretch(1);
    layout->addLayout(top);

    auto* group = new QGroupBox("Email Alarm Settings", this);
    auto* grid = new QGridLayout(group);
    auto* server = Named(new QLineEdit(group), 232);
    auto* address = Named(new QLineEdit(group), 1018);
    auto* subject = Named(new QLineEdit(group), 234);
    auto* body = Named(new QPlainTextEdit(group), 1318);
    grid->addWidget(new QLabel("Outgoing Server", group), 0, 0);
    grid->addWidget(server, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Email Address(es)", group), 1, 0);
    grid->addWidget(address, 1, 1, 1, 3);
    grid->addWidget(new QLabel("Subject:", group), 2, 0);
    grid->addWidget(subject, 2, 1, 1, 3);
    grid->addWidget(new QLabel("Message Body", group), 3, 0);
    grid->addWidget(body, 3, 1, 1, 3);
    auto* attach = Named(new QComboBox(group), 1520);
    // Choices 0 to 9; nothing is selected until the stored count is found.
    for (int i = 0; i <= 9; ++i)
        attach->addItem(QString::number(i));
    attach->setCurrentIndex(-1);
    grid->addWidget(new QLabel("Attach", group), 4, 0);
    grid->addWidget(attach, 4, 1);
    grid->addWidget(new QLabel("images to mail message.", group), 4, 2);
    grid->addLayout(MakeDelaySelector("between 2 Email Alarms."), 5, 0, 1, 4);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(alarm, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls(on);
        SetModified(TRUE);
    });
    connect(sample, &QPushButton::clicked, this, &CSettingsSurveillanceAlarmsEmail::OnSendSample);
    for (QLineEdit* edit : {server, address, subject})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
    // The body uses textChanged, which also fires on setPlainText, so the "loaded" property holds
    // back the modified mark until the stored text is in.
    connect(body, &QPlainTextEdit::textChanged, this, [this, body] {
        if (body->property("loaded").toBool())
            SetModified(TRUE);
    });
    connect(attach, &QComboBox::activated, this, [this] { SetModified(TRUE); });

    m_section = FindSection("Alarms");
    if (m_section) {
        alarm->setChecked(m_section->GetDWord("EmailAlarm") != 0);
        body->setPlainText(QString::fromStdString(m_section->GetString("EmailAlarmBody")));
        subject->setText(QString::fromStdString(m_section->GetString("EmailAlarmSubject")));
        address->setText(QString::fromStdString(m_section->GetString("EmailAlarmAddress")));
        server->setText(QString::fromStdString(m_section->GetString("EmailAlarmServer")));
        // findText gives -1 for a stored count outside 0 to 9, such as 12, which leaves no choice;
        // CheckInput then refuses it.
        attach->setCurrentIndex(
            attach->findText(QString::number(static_cast<int>(m_section->GetDWord("EmailAlarmImages")))));
        LoadDelay(m_section->GetDWord("EmailAlarmEnableDelay"), m_section->GetDWord("EmailAlarmDelay"));
    }
    // Set also when there is no section, so later edits still mark the page modified.
    body->setProperty("loaded", true);
    // Applies the loaded state, since setChecked does not emit clicked.
    EnableControls(alarm->isChecked());
    return TRUE;
}

void CSettingsSurveillanceAlarmsEmail::EnableControls(bool on) {
    for (int id : kSwitched)
        Control<QWidget>(id)->setEnabled(on);
}

// Checks run in field order and stop at the first failure, which shows its box and puts the focus
// on that field.
BOOL CSettingsSurveillanceAlarmsEmail::CheckInput() {
    if (!Control<QCheckBox>(297)->isChecked())
        return TRUE;
    const std::string address = TrimBlanks(Control<QLineEdit>(1018)->text().toStdString());
    const std::string server = TrimBlanks(Control<QLineEdit>(232)->text().toStdString());
    const std::string attach = TrimBlanks(Control<QComboBox>(1520)->currentText().toStdString());
    auto refuse = [this](const char* text, int focus) {
        Box(text, "", MB_OK);
        Focus(focus);
        return FALSE;
    };
    const std::size_t at = address.find('@');
    if (at == std::string::npos || address.find('.', at + 1) == std::string::npos)
        return refuse("Invalid Email Address!", 1018);
    // The server only needs to contain a dot.
    if (server.find('.') == std::string::npos)
        return refuse("Invalid Outgoing Server!", 232);
    if (attach.empty())
        return refuse("Please choose how many images would you like send with the E-mail.", 1520);
    // The delay number and unit are checked only while the delay is on.
    if (DelayEnabled()) {
        if (DelayNumberText().empty())
            return refuse("You must choose a number for the delay between two email alarms.", 288);
        if (DelayUnitText().empty())
            return refuse("You must choose a time unit for the delay between two email alarms.", 1519);
    }
    return TRUE;
}

void CSettingsSurveillanceAlarmsEmail::OnSendSample() {
    if (!CheckInput())
        return;
    // The trimmed choice, for example "3", gives 3 images.
    const int count = AtoiSigned(TrimBlanks(Control<QComboBox>(1520)->currentText().toStdString()));
    const std::string address = TrimBlanks(Control<QLineEdit>(1018)->text().toStdString());
    BOOL sent = FALSE;
    {
        // The wait cursor lives only in this block, so it is gone before the result box appears.
        CWaitCursor wait;
        CEmailMessage message;
        message.m_server = TrimBlanks(Control<QLineEdit>(232)->text().toStdString());
        message.m_to = address;
        // As the alarm's builder: the whole address field is the sender.
        message.m_from = address;
        message.m_body = Control<QPlainTextEdit>(1318)->toPlainText().toStdString();
        message.m_subject = Control<QLineEdit>(234)->text().toStdString();
        std::string images;
        // Images are attached only when the host saved exactly the count asked for; otherwise the
        // sample goes out without them.
        if (GetHost()->SaveAlarmSnapshot(count, images) == count)
            message.m_attachments = images;
        sent = SendEmailMessage(message, TRUE);
    }
    // Only a successful send shows a box here.
    if (sent)
        Box("A sample Email was successfully to '" + address + "'.", "", MB_OK);
}

void CSettingsSurveillanceAlarmsEmail::OnOK() {
    // Address, server and attach count are stored trimmed; subject and body are stored as typed.
    const std::string address = TrimBlanks(Control<QLineEdit>(1018)->text().toStdString());
    const std::string server = TrimBlanks(Control<QLineEdit>(232)->text().toStdString());
    const std::string attach = TrimBlanks(Control<QComboBox>(1520)->currentText().toStdString());
    // No input is checked here; without the section nothing is stored.
    if (m_section) {
        // StoreDelay receives the stored delay before any value is written.
        const DWORD delay = StoreDelay(m_section->GetDWord("EmailAlarmDelay"));
        m_section->SetDWord("EmailAlarm", Control<QCheckBox>(297)->isChecked() ? 1 : 0, 0);
        m_section->SetString("EmailAlarmBody", Control<QPlainTextEdit>(1318)->toPlainText().toStdString(), 0);
        m_section->SetString("EmailAlarmSubject", Control<QLineEdit>(234)->text().toStdString(), 0);
        m_section->SetString("EmailAlarmAddress", address, 0);
        m_section->SetString("EmailAlarmServer", server, 0);
        m_section->SetDWord("EmailAlarmEnableDelay", DelayEnabled(), 0);
        m_section->SetDWord("EmailAlarmDelay", delay, 0);
        m_section->SetDWord("EmailAlarmImages", static_cast<DWORD>(PageNumber(attach)), 0);
    }
    CSettingsTreePropPage::OnOK();
}
