/*
 * Builds the motion page, loads the detection threshold and the tracking mode from the Tracking
 * section and applies both at OK. The mode is kept in m_mode as a bit set. ButtonOf maps any
 * stored value to one of the four radio buttons, ShowMode checks that button, and OnOK writes
 * m_mode and tells the host to switch or restart tracking when it changed.
 */
#include "settings/SettingsSurveillanceMotion.h"

#include "common/Settings.h"
#include "scheduler/ScheduleButtonST.h"
#include "settings/SettingsHost.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

struct ModeButton {
    int id;
    DWORD mode;
    const char* text;
};

const ModeButton kModes[] = {
    {1550, 1, "None"},
    {1551, 2, "Color Tracking"},
    {1553, 6, "Motion Detection"},
    {1552, 14, "Motion Detection + Tracking"},
};

// The button of a stored mode, as the camera runs it (and its menu ticks it): without the tracking
// bit nothing runs, so the registered default 0 is "None"; otherwise the analysis bits choose.
const ModeButton& ButtonOf(DWORD mode) {
    // Examples: 0 and 1 give None, 2 and 10 give Color Tracking, 6 gives Motion Detection and 14
    // gives Motion Detection + Tracking.
    if (!(mode & 2))
        return kModes[0];
    if (!(mode & 4))
        return kModes[1];
    return (mode & 8) ? kModes[3] : kModes[2];
}

} // namespace

CSettingsSurveillanceMotion::CSettingsSurveillanceMotion(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsSurveillanceMotion), "Surveillance::Motion", host) {}

BOOL CSettingsSurveillanceMotion::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    for (const char* line :
         {"You can :", "1. Turn motion detection and tracking off.",
          "2. Track a colour with the pan/tilt head.", "3. Detect motion and raise the alarms.",
          "4. Detect motion and follow it with the head.",
          "5. Set the threshold above which a change counts as motion."})
        layout->addWidget(new QLabel(line, this));
    auto* thresholdRow = new QHBoxLayout;
    thresholdRow->addWidget(new QLabel("Motion Detected only if greater than Threshold:", this));
    auto* threshold = Named(new QComboBox(this), 293);
    threshold->setEditable(true);
    // The list offers 1-30, 41-50 and 61-99. The box is editable, so other values can still be
    // typed and are stored at OK.
    for (int i = 1; i <= 99; ++i)
        if (i <= 30 || (i >= 41 && i <= 50) || i >= 61)
            threshold->addItem(QString::number(i));
    thresholdRow->addWidget(threshold);
    thresholdRow->addStretch(1);
    layout->addLayout(thresholdRow);
    layout->addWidget(new QLabel("Set pan/tilt tracking/detection mode:", this));
    auto* group = new QButtonGroup(this);
    for (const ModeButton& mode : kModes) {
        auto* radio = Named(new QRadioButton(mode.text, this), mode.id);
        group->addButton(radio);
        layout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, m = mode.mode] { OnModeClicked(m); });
    }
    auto* schedule = MakeScheduleButton(283, "SCHEDULE_MOTION_DETECTION", 1029, "Motion Detection");
    layout->addWidget(schedule, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(threshold, &QComboBox::activated, this, [this] { SetModified(TRUE); });

    m_section = FindSection("Tracking");
    if (m_section) {
        threshold->setCurrentText(
            QString::number(static_cast<int>(m_section->GetDWord("DetectionThreshold"))));
        // m_mode is set before ShowMode so that loading does not mark the page modified. It keeps
        // the raw stored value, which may differ from the shown button's.
        m_mode = m_section->GetDWord("TrackingMode");
        ShowMode(m_mode);
    } else {
        // Without a section, no threshold and no mode button are shown, and OnOK stores nothing.
        threshold->setCurrentIndex(-1);
    }
    return TRUE;
}

void CSettingsSurveillanceMotion::ShowMode(DWORD mode) {
    const ModeButton& shown = ButtonOf(mode);
    Control<QRadioButton>(shown.id)->setChecked(true);
    // The motion-detection schedule button is usable only when the shown mode has detection bit 4.
    Control<QWidget>(283)->setEnabled((shown.mode & 4) != 0);
    if (mode != m_mode)
        SetModified(TRUE);
}

void CSettingsSurveillanceMotion::OnModeClicked(DWORD mode) {
    // ShowMode runs before m_mode is updated, so it compares the click with the previous mode.
    ShowMode(mode);
    m_mode = mode;
}

void CSettingsSurveillanceMotion::OnOK() {
    if (m_section) {
        const DWORD old = m_section->GetDWord("TrackingMode");
        const int threshold = PageNumber(Control<QComboBox>(293)->currentText().toStdString());
        m_section->SetDWord("DetectionThreshold", static_cast<DWORD>(threshold), 0);
        // The threshold is stored and sent to the host at every OK, changed or not.
        GetHost()->SetDetectionThreshold(threshold);
        m_section->SetDWord("TrackingMode", m_mode, 0);
        if (m_mode != old) {
            // If tracking bit 2 changes, tracking is switched to the new state; if it stays on and
            // other bits change, tracking is switched off and on again. Example: 6 to 14 restarts
            // it, 1 to 6 turns it on, and 14 to 1 turns it off.
            if ((old ^ m_mode) & 2) {
                GetHost()->EnableTracking((m_mode & 2) ? 1 : 0);
            } else if (m_mode & 2) {
                GetHost()->EnableTracking(0);
                GetHost()->EnableTracking(1);
            }
        }
    }
    CSettingsTreePropPage::OnOK();
}
