/*
 * Builds the sound-alarm page, loads its checkbox and wave-file path from the Alarms section and
 * writes both back at OK. One local enable lambda, copied into the checkbox handler, switches the
 * file edit, the schedule button and the browse button together, both at load and on each click.
 */
#include "settings/SettingsSurveillanceAlarmsSound.h"

#include "common/Settings.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSettingsSurveillanceAlarmsSound::CSettingsSurveillanceAlarmsSound(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsSurveillanceAlarmsSound), "Surveillance::Alarms::Sound",
                            host) {}

BOOL CSettingsSurveillanceAlarmsSound::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* alarm = Named(new QCheckBox("Play Sound on Motion", this), 295);
    top->addWidget(alarm);
    top->addWidget(MakeScheduleButton(1397, "SCHEDULE_SOUND_ALARM", 1025, "Sound Alarm"));
    top->addStretch(1);
    layout->addLayout(top);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Sound File:", this));
    auto* file = Named(new QLineEdit(this), 1490);
    row->addWidget(file);
    auto* browse = Named(new QPushButton("...", this), 1491);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch(1);

    auto enable = [this](bool on) {
        for (int id : {1490, 1397, 1491})
            Control<QWidget>(id)->setEnabled(on);
    };
    connect(alarm, &QCheckBox::clicked, this, [this, enable](bool on) {
        enable(on);
        SetModified(TRUE);
    });
    connect(browse, &QPushButton::clicked, this, &CSettingsSurveillanceAlarmsSound::OnBrowse);

    m_section = FindSection("Alarms");
    // A missing Alarms section leaves the box unchecked and the path empty, so the enable call
    // below disables the file controls.
    if (m_section) {
        alarm->setChecked(m_section->GetDWord("SoundAlarm") != 0);
        file->setText(QString::fromStdString(m_section->GetString("SoundAlarmWaveFile")));
    }
    enable(alarm->isChecked());
    return TRUE;
}

void CSettingsSurveillanceAlarmsSound::OnBrowse() {
    QFileDialog dialog(this);
    dialog.setObjectName("soundFileDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Only an accepted dialog with a selection replaces the path, and the first selected file is
    // taken; a cancel leaves the edit as it was. The non-native dialog is used, limited to one
    // existing file.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        Control<QLineEdit>(1490)->setText(dialog.selectedFiles().front());
}

void CSettingsSurveillanceAlarmsSound::OnOK() {
    // Without an Alarms section nothing is stored, but the base apply step still runs.
    if (m_section) {
        m_section->SetDWord("SoundAlarm", Control<QCheckBox>(295)->isChecked() ? 1 : 0, 0);
        m_section->SetString("SoundAlarmWaveFile", Control<QLineEdit>(1490)->text().toStdString(), 0);
    }
    CSettingsTreePropPage::OnOK();
}
