/*
 * Builds the pager-alarm page in code, loads it from the Alarms section and writes it back at OK.
 * OnInitDialog registers each control under a numeric id through Named, and every later step
 * reaches a control only through Control<T>(id), so the ids must match between creation and use.
 * The alarm checkbox drives EnableControls and marks the page modified. Test dials whatever the
 * number edit holds now, and OnOK runs CheckInput before any pager value is written.
 */
#include "settings/SettingsSurveillanceAlarmsPager.h"

#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "recording/TapiDialer.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These controls follow the alarm checkbox: the schedule button, the number edit, and 1518, 288
// and 1519, of which 288 and 1519 are the delay number and unit that CheckInput focuses. The Test
// button 1524 is not listed, so it stays usable while the alarm is off.
const int kSwitched[] = {1399, 299, 1518, 288, 1519};

} // namespace

CSettingsSurveillanceAlarmsPager::CSettingsSurveillanceAlarmsPager(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsSurveillanceAlarmsPager), "Surveillance::Alarms::Pager",
                            host) {}

BOOL CSettingsSurveillanceAlarmsPager::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* alarm = Named(new QCheckBox("Call Pager on Motion", this), 298);
    top->addWidget(alarm);
    top->addWidget(MakeScheduleButton(1399, "SCHEDULE_PAGER_ALARM", 1028, "Pager Alarm"));
    auto* test = Named(new QPushButton("Test", this), 1524);
    top->addWidget(test);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(new QLabel("When there is a motion alarm, dial the following number:", this));
    auto* number = Named(new QLineEdit(this), 299);
    layout->addWidget(number);
    layout->addWidget(new QLabel("Insert comma(s) to pause dialing; 1 comma pauses about 1 second.", this));
    layout->addWidget(new QLabel("Click the \"Test\" button to ensure that dialing works properly.", this));
    layout->addLayout(MakeDelaySelector("between 2 Pager Alarms."));
    layout->addStretch(1);

    connect(alarm, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls(on);
        SetModified(TRUE);
    });
    connect(test, &QPushButton::clicked, this, &CSettingsSurveillanceAlarmsPager::OnTest);
    connect(number, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });

    // Without an Alarms section the controls keep their defaults and OnOK writes nothing, but the
    // enable state below is still set from the unchecked box.
    m_section = FindSection("Alarms");
    if (m_section) {
        alarm->setChecked(m_section->GetDWord("PagerAlarm") != 0);
        number->setText(QString::fromStdString(m_section->GetString("PagerAlarmPhoneNumber")));
        LoadDelay(m_section->GetDWord("PagerAlarmEnableDelay"), m_section->GetDWord("PagerAlarmDelay"));
    }
    EnableControls(alarm->isChecked());
    return TRUE;
}

void CSettingsSurveillanceAlarmsPager::EnableControls(bool on) {
    for (int id : kSwitched)
        Control<QWidget>(id)->setEnabled(on);
}

BOOL CSettingsSurveillanceAlarmsPager::CheckInput() {
    // With the delay switched off, empty delay fields pass. Otherwise the number is checked before
    // the unit, and only the first empty one is reported and focused.
    if (!DelayEnabled())
        return TRUE;
    if (DelayNumberText().empty()) {
        Box("You must choose a number for the delay between two pager alarms.", "", MB_OK);
        Focus(288);
        return FALSE;
    }
    if (DelayUnitText().empty()) {
        Box("You must choose a time unit for the delay between two pager alarms.", "", MB_OK);
        Focus(1519);
        return FALSE;
    }
    return TRUE;
}

void CSettingsSurveillanceAlarmsPager::OnTest() {
    const std::string number = Control<QLineEdit>(299)->text().toStdString();
    CTapiDialer dialer;
    // When the dialer cannot start, the test ends silently with no message.
    if (!dialer.Initialize(TRUE))
        return;
    BOOL ok = FALSE;
    {
        // The wait cursor covers only the dial and the shutdown. The result box appears after the
        // cursor is gone and only on success, so a failed dial shows nothing.
        CWaitCursor wait;
        ok = dialer.Dial(number, TRUE);
        dialer.Shutdown();
    }
    if (ok)
        Box("Please check if you received the page.", "", MB_OK);
    dialer.Close();
}

void CSettingsSurveillanceAlarmsPager::OnOK() {
    // A refused delay ends the apply step with nothing stored; the sheet still counts the page
    // as applied.
    if (!CheckInput())
        return;
    if (m_section) {
        m_section->SetDWord("PagerAlarm", Control<QCheckBox>(298)->isChecked() ? 1 : 0, 0);
        m_section->SetString("PagerAlarmPhoneNumber", Control<QLineEdit>(299)->text().toStdString(), 0);
        m_section->SetDWord("PagerAlarmEnableDelay", DelayEnabled(), 0);
        // The delay stored so far is handed to StoreDelay, and its result is written back.
        m_section->SetDWord("PagerAlarmDelay", StoreDelay(m_section->GetDWord("PagerAlarmDelay")), 0);
    }
    CSettingsTreePropPage::OnOK();
}
