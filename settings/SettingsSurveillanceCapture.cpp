/*
 * Builds the capture page, loads the Capture section and keeps a five-second timer that refreshes
 * the disk-space fields. Values flow through numeric control ids: OnInitDialog creates and
 * registers the controls, and OnCaptureClicked and Pick change them. CheckValues validates them,
 * and OnOK reads them back into the section and then calls the host for the stillness thread and
 * both archives. CheckValues runs both when the page is left and when it is applied, and a failure
 * keeps the page with the offending control focused.
 */
#include "settings/SettingsSurveillanceCapture.h"

#include "common/FolderPicker.h"
#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/WritableFolder.h"
#include "recording/StillnessOwner.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

CSettingsSurveillanceCapture::CSettingsSurveillanceCapture(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsSurveillanceCapture), "Surveillance::Capture", host) {}

BOOL CSettingsSurveillanceCapture::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    // Folder and disk-space fields are read-only edits. Folders change only through Pick, and the
    // disk fields only through UpdateDiskDisplay.
    auto readOnly = [this](int id) {
        auto* edit = Named(new QLineEdit(this), id);
        edit->setReadOnly(true);
        return edit;
    };

    // The doubled ampersand makes Qt show one literal & instead of a mnemonic.
    auto* capture = new QGroupBox("Stillness && Motion Capture", this);
    auto* grid = new QGridLayout(capture);
    auto* stillness = Named(new QCheckBox("Capture a picture every", capture), 289);
    auto* interval = Named(new QLineEdit(capture), 1117);
    grid->addWidget(stillness, 0, 0);
    grid->addWidget(interval, 0, 1);
    grid->addWidget(new QLabel("millisecond(s) during stillness", capture), 0, 2);
    grid->addWidget(MakeScheduleButton(254, "SCHEDULE_STILLNESS_CAPTURE", 1030, "Stillness Capture"), 0, 3);
    grid->addWidget(readOnly(291), 1, 0, 1, 3);
    auto* pickStillness = Named(new QPushButton("...", capture), 1547);
    grid->addWidget(pickStillness, 1, 3);
    auto* motion = Named(new QCheckBox("Capture motion videos at frame rate", capture), 290);
    auto* rate = Named(new QComboBox(capture), 285);
    rate->setEditable(true);
    // The list holds 1 to 30, but the box is editable, so OnOK reads whatever text is current.
    for (int i = 1; i <= 30; ++i)
        rate->addItem(QString::number(i));
    grid->addWidget(motion, 2, 0);
    grid->addWidget(rate, 2, 1);
    grid->addWidget(new QLabel("frames / sec", capture), 2, 2);
    grid->addWidget(MakeScheduleButton(256, "SCHEDULE_MOTION_CAPTURE", 1031, "Motion Capture"), 2, 3);
    grid->addWidget(readOnly(292), 3, 0, 1, 3);
    auto* pickMotion = Named(new QPushButton("...", capture), 1546);
    grid->addWidget(pickMotion, 3, 3);
    grid->addWidget(
        new QLabel("For motion capture to work, make sure that \"Motion Detection\" is ON (found in Motion)",
                   capture),
        4, 0, 1, 4);
    layout->addWidget(capture);

    auto* disk = new QGroupBox("Disk Space", this);
    auto* diskGrid = new QGridLayout(disk);
    diskGrid->addWidget(new QLabel("Disk space used by surveillance pictures:", disk), 0, 0);
    diskGrid->addWidget(readOnly(1516), 0, 1);
    diskGrid->addWidget(new QLabel("Free space on the drive:", disk), 1, 0);
    diskGrid->addWidget(readOnly(1517), 1, 1);
    diskGrid->addWidget(new QLabel("Erase oldest saved pictures if free disk space is below ", disk), 2, 0);
    auto* limit = Named(new QLineEdit(disk), 1120);
    diskGrid->addWidget(limit, 2, 1);
    diskGrid->addWidget(new QLabel("MB.", disk), 2, 2);
    layout->addWidget(disk);

    auto* snapshots = new QGroupBox("Snapshot Capture", this);
    auto* snapGrid = new QGridLayout(snapshots);
    snapGrid->addWidget(new QLabel("Directory", snapshots), 0, 0);
    snapGrid->addWidget(readOnly(1545), 0, 1);
    auto* pickSnapshots = Named(new QPushButton("...", snapshots), 1544);
    snapGrid->addWidget(pickSnapshots, 0, 2);
    auto* displayed = Named(new QCheckBox("Capture only displayed window", snapshots), 1543);
    snapGrid->addWidget(displayed, 1, 0, 1, 3);
    layout->addWidget(snapshots);
    layout->addStretch(1);

    connect(stillness, &QCheckBox::clicked, this, &CSettingsSurveillanceCapture::OnCaptureClicked);
    connect(motion, &QCheckBox::clicked, this, &CSettingsSurveillanceCapture::OnCaptureClicked);
    connect(limit, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
    connect(interval, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
    connect(rate, &QComboBox::activated, this, [this] { SetModified(TRUE); });
    connect(pickSnapshots, &QPushButton::clicked, this,
            [this] { Pick(1545, "Please select the directory where Snapshots should be stored."); });
    connect(pickMotion, &QPushButton::clicked, this,
            [this] { Pick(292, "Please select the directory where Motion Capture should be stored."); });
    connect(pickStillness, &QPushButton::clicked, this,
            [this] { Pick(291, "Please select the directory where Stillness Capture should be stored."); });

    m_section = FindSection("Capture");
    // Without a Capture section the page returns here: no values are loaded, no timer is started
    // and the enable states below are not applied.
    if (!m_section)
        return TRUE;
    auto text = [this](const char* path) { return QString::fromStdString(m_section->GetString(path)); };
    auto number = [this](const char* path) {
        return QString::number(static_cast<int>(m_section->GetDWord(path)));
    };
    limit->setText(number("FreeDiskSpaceLimit"));
    // A stored interval below the shortest is the shortest (what the stillness thread takes).
    interval->setText(
        QString::number(std::max(m_section->GetDWord("Stillness\\TimeInterval"), kMinStillnessIntervalMs)));
    stillness->setChecked(m_section->GetDWord("Stillness\\Capture") != 0);
    Control<QLineEdit>(291)->setText(text("Stillness\\Directory"));
    rate->setCurrentText(number("Motion\\FrameRate"));
    motion->setChecked(m_section->GetDWord("Motion\\Capture") != 0);
    Control<QLineEdit>(292)->setText(text("Motion\\Directory"));
    Control<QLineEdit>(1545)->setText(text("Snapshots\\Directory"));
    displayed->setChecked(m_section->GetDWord("Snapshots\\OnlyDisplayed") != 0);

    // The disk fields are filled once now so they are not blank during the timer's first five
    // seconds.
    UpdateDiskDisplay();
    m_timer = new QTimer(this);
    m_timer->setObjectName("diskTimer");
    connect(m_timer, &QTimer::timeout, this, &CSettingsSurveillanceCapture::UpdateDiskDisplay);
    m_timer->start(5000);
    // The interval and the stillness schedule button follow the stillness box, and the rate and
    // the motion schedule button follow the motion box. OnCaptureClicked repeats this on each
    // click.
    interval->setEnabled(stillness->isChecked());
    Control<QWidget>(254)->setEnabled(stillness->isChecked());
    rate->setEnabled(motion->isChecked());
    Control<QWidget>(256)->setEnabled(motion->isChecked());
    return TRUE;
}

void CSettingsSurveillanceCapture::OnCaptureClicked() {
    const bool stillness = Control<QCheckBox>(289)->isChecked();
    const bool motion = Control<QCheckBox>(290)->isChecked();
    Control<QWidget>(1117)->setEnabled(stillness);
    Control<QWidget>(254)->setEnabled(stillness);
    Control<QWidget>(285)->setEnabled(motion);
    Control<QWidget>(256)->setEnabled(motion);
    SetModified(TRUE);
}

void CSettingsSurveillanceCapture::Pick(int edit, const char* title) {
    QLineEdit* field = Control<QLineEdit>(edit);
    // The picker writes into this zeroed buffer. The initial folder is cut to kPathChars - 1
    // characters so it fits with its terminator.
    char path[CFolderPicker::kPathChars] = {};
    const std::string initial = field->text().toStdString().substr(0, CFolderPicker::kPathChars - 1);
    CFolderPicker picker;
    picker.SetFlags(64, 0);
    picker.SetTitle(title);
    picker.SetInitialFolder(initial.c_str());
    // The edit is replaced only when Browse returns 2. strnlen keeps the copy within the buffer
    // even if no terminator was written.
    if (picker.Browse(this, path) == 2)
        field->setText(QString::fromStdString(std::string(path, strnlen(path, sizeof path))));
}

std::string CSettingsSurveillanceCapture::FreeSpaceText(std::uint64_t freeBytes, std::uint64_t totalBytes) {
    // Sizes are cut to whole MB by integer division. Example: 5 GiB free of 20 GiB gives 5120 /
    // 20480 MB and 5120 * 100 / 20480 = 25 %. A drive under 1 MB takes its percentage from bytes,
    // so 300000 free of 600000 gives "0 / 0 MB (50 % Free)", and a total of zero bytes gives 0 %.
    const std::uint64_t freeMB = freeBytes / 1024 / 1024;
    const std::uint64_t totalMB = totalBytes / 1024 / 1024;
    std::uint64_t percent = 0;
    if (totalMB > 0)
        percent = freeMB * 100 / totalMB;
    else if (totalBytes > 0)
        percent = freeBytes * 100 / totalBytes;
    char text[96];
    std::snprintf(text, sizeof text, "%llu / %llu MB (%llu %% Free)", static_cast<unsigned long long>(freeMB),
                  static_cast<unsigned long long>(totalMB), static_cast<unsigned long long>(percent));
    return text;
}

void CSettingsSurveillanceCapture::UpdateDiskDisplay() {
    // The archive size is refreshed on every tick, even without a section. The free-space field
    // needs the section and keeps its last text when DriveSpace fails.
    Control<QLineEdit>(1516)->setText(QString::fromStdString(ArchiveSizeText(*GetHost())));
    if (!m_section)
        return;
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    // The drive is found from the stored stillness folder, not the edit, so a newly picked folder
    // changes the measurement only after OK stores it.
    if (GetHost()->DriveSpace(m_section->GetString("Stillness\\Directory"), freeBytes, totalBytes))
        Control<QLineEdit>(1517)->setText(QString::fromStdString(FreeSpaceText(freeBytes, totalBytes)));
}

BOOL CSettingsSurveillanceCapture::CheckValues() {
    // The limit must be above zero and the interval at least kMinStillnessIntervalMs. The checks
    // run in this order and stop at the first failure, so only one box is shown at a time.
    if (PageNumber(Control<QLineEdit>(1120)->text().toStdString()) <= 0) {
        Box("Free disk space limit should be a positive number.", "Invalid Value", MB_ICONERROR);
        Focus(1120);
        return FALSE;
    }
    if (PageNumber(Control<QLineEdit>(1117)->text().toStdString()) <
        static_cast<int>(kMinStillnessIntervalMs)) {
        Box("Time interval should be at least 1/20 second (50 ms).", "Invalid Value", MB_ICONERROR);
        Focus(1117);
        return FALSE;
    }
    struct Folder {
        int edit, button;
        const char* what;
    };
    // Only the stillness and motion folders are checked; the snapshot folder is stored unchecked.
    // A nonzero result from FolderWriteError fails the page, and focus goes to the folder's browse
    // button because the edit itself is read-only.
    for (const Folder& folder :
         {Folder{291, 1547, "Stillness Capture"}, Folder{292, 1546, "Motion Capture"}}) {
        const std::string path = Control<QLineEdit>(folder.edit)->text().toStdString();
        if (const int error = platform::FolderWriteError(path)) {
            Box("The " + std::string(folder.what) + " directory \"" + path + "\" cannot be written (" +
                    platform::SystemErrorText(error) +
                    "): its pictures would be lost. Please select another directory.",
                "Invalid Value", MB_ICONERROR);
            Focus(folder.button);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CSettingsSurveillanceCapture::OnKillActive() {
    // Leaving the page runs the checks even without a Capture section, while OnApply skips them in
    // that case.
    return CheckValues();
}

BOOL CSettingsSurveillanceCapture::OnApply() {
    if (m_section && !CheckValues())
        return FALSE;
    return CSettingsTreePropPage::OnApply();
}

void CSettingsSurveillanceCapture::OnOK() {
    if (m_section) {
        // Numbers are stored as PageNumber returns them, cast to DWORD. The frame rate comes from
        // the editable combo text, so a typed value outside 1 to 30 is stored as well.
        auto number = [this](int id) {
            return static_cast<DWORD>(PageNumber(Control<QLineEdit>(id)->text().toStdString()));
        };
        auto text = [this](int id) { return Control<QLineEdit>(id)->text().toStdString(); };
        const DWORD stillness = Control<QCheckBox>(289)->isChecked() ? 1 : 0;
        m_section->SetDWord("FreeDiskSpaceLimit", number(1120), 0);
        m_section->SetDWord("Stillness\\TimeInterval", number(1117), 0);
        m_section->SetDWord("Stillness\\Capture", stillness, 0);
        m_section->SetString("Stillness\\Directory", text(291), 0);
        m_section->SetDWord(
            "Motion\\FrameRate",
            static_cast<DWORD>(PageNumber(Control<QComboBox>(285)->currentText().toStdString())), 0);
        m_section->SetDWord("Motion\\Capture", Control<QCheckBox>(290)->isChecked() ? 1 : 0, 0);
        m_section->SetString("Motion\\Directory", text(292), 0);
        m_section->SetString("Snapshots\\Directory", text(1545), 0);
        m_section->SetDWord("Snapshots\\OnlyDisplayed", Control<QCheckBox>(1543)->isChecked() ? 1 : 0, 0);
        // These host calls happen only when a section exists and after every value is stored: the
        // new stillness flag goes to RunSurveillanceThread, then archives 0 and 1 are reopened.
        GetHost()->RunSurveillanceThread(stillness);
        GetHost()->OpenSurveillanceArchive(0);
        GetHost()->OpenSurveillanceArchive(1);
    }
    CSettingsTreePropPage::OnOK();
}
