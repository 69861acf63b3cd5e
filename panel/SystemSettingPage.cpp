/*
 * Builds the "System Settings" property page from the panel's settings in OnInitDialog, and OnOK
 * writes every box back. The AutoScan interval sits in a read-only edit that a vertical scroll bar
 * steps up and down. Toggling AutoScan enables or disables both, and the password box does the
 * same for its remember box. OnOK saves the settings, then posts the new date/time and frame
 * choices to the main window.
 */
#include "panel/SystemSettingPage.h"

#include "common/Settings.h"
#include "panel/PanelMessages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kMinInterval = 1, kMaxInterval = 60; // seconds, the arrows' range

QCheckBox* Check(const char* id, const char* caption) {
    auto* box = new QCheckBox(caption);
    // The object name holds the control's numeric ID as text.
    box->setObjectName(id);
    return box;
}

} // namespace

CSystemSettingPage::CSystemSettingPage(CSettings* settings, HWND mainWindow, QWidget* parent)
    : CPropertyPage("System Settings", parent), m_settings(settings), m_mainWindow(mainWindow) {}

BOOL CSystemSettingPage::OnInitDialog() {
    auto* grid = new QGridLayout(this);
    m_showDateTime = Check("1070", "Show current date / time");
    m_showFrames = Check("1071", "Show Frames around camera windows");
    m_protectPlayer = Check("1072", "Remote Login with Track privilege required for Surveillance Player");
    m_defaultFullScreen =
        Check("1073", "Open the last used camera in full-screen mode the next time Gridvue starts");
    m_rotation = Check("1014", "Enable AutoScan (camera view alternation)");
    m_noPassword = Check("1046", "Don't require password to modify settings");
    m_rememberNoPassword = Check("1069", "Remember this next time Gridvue starts");
    m_spanMonitors = Check("1074", "Span Gridvue over multiple monitors when in full-screen mode");
    m_interval = new QLineEdit;
    m_interval->setObjectName("1017");
    m_interval->setReadOnly(true);
    m_upDown = new QScrollBar(Qt::Vertical);
    m_upDown->setObjectName("1016");
    // The bar gets the edit's height, so the two sit level.
    m_upDown->setFixedHeight(m_interval->sizeHint().height());

    int row = 0;
    for (QCheckBox* box : {m_showDateTime, m_showFrames, m_protectPlayer, m_defaultFullScreen, m_rotation})
        grid->addWidget(box, row++, 0, 1, 3);
    grid->addWidget(new QLabel("AutoScan Time Interval (s)"), row, 0);
    grid->addWidget(m_interval, row, 1);
    grid->addWidget(m_upDown, row++, 2);
    for (QCheckBox* box : {m_noPassword, m_rememberNoPassword, m_spanMonitors})
        grid->addWidget(box, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);

    auto read = [this](const char* name) {
        // Each setting is read as a DWORD that starts at 0.
        DWORD value = 0;
        m_settings->GetDWord(name, value, 0);
        return value;
    };
    const DWORD interval = read("RollingTimeInterval");
    m_interval->setText(QString::number(interval));
    // A vertical scroll bar counts up downwards: it holds the interval negated, so that its upper
    // arrow (and the Up key) raises the interval, as an up-down control's does.
    m_upDown->setRange(-kMaxInterval, -kMinInterval);
    {
        // Setting the position must not rewrite the text: a stored 90 stays 90 until a click.
        const QSignalBlocker block(m_upDown);
        // A stored 15 puts the bar at -15, and a click on the upper arrow moves it to -16, so the
        // text becomes 16; a stored 90 is clamped to -60 for the bar only.
        m_upDown->setValue(-static_cast<int>(std::min<DWORD>(interval, kMaxInterval)));
    }
    // With AutoScan off, the arrows and the edit start disabled; the toggled connection below
    // keeps them in step afterwards.
    const bool rotation = read("IsRollingEnabled") != 0;
    m_upDown->setEnabled(rotation);
    m_interval->setEnabled(rotation);

    m_showDateTime->setChecked(read("ShowDateTime") != 0);
    m_showFrames->setChecked(read("ShowFrame") != 0);
    m_protectPlayer->setChecked(read("ProtectReplayo") != 0);
    m_defaultFullScreen->setChecked(read("AllowDefaultFullScreen") != 0);
    m_rotation->setChecked(rotation);
    m_noPassword->setChecked(read("DontBotherMe") != 0);
    m_rememberNoPassword->setChecked(read("RememberDontBother") != 0);
    m_spanMonitors->setChecked(read("SpanMultiple") != 0);
    // The remember box follows the password box now and, through the toggled connection, after
    // every change.
    m_rememberNoPassword->setEnabled(m_noPassword->isChecked());
    // Spanning is offered only with more than one screen; a disabled box still shows its stored
    // value and is saved as it stands.
    m_spanMonitors->setEnabled(QGuiApplication::screens().size() > 1);

    connect(m_rotation, &QCheckBox::toggled, this, [this](bool on) {
        m_upDown->setEnabled(on);
        m_interval->setEnabled(on);
    });
    connect(m_noPassword, &QCheckBox::toggled, m_rememberNoPassword, &QWidget::setEnabled);
    // When actionTriggered fires, sliderPosition already holds the new position, clamped to
    // -60..-1, so after a click the text shows a value from 1 to 60.
    connect(m_upDown, &QAbstractSlider::actionTriggered, this,
            [this](int) { m_interval->setText(QString::number(-m_upDown->sliderPosition())); });
    return CPropertyPage::OnInitDialog();
}

void CSystemSettingPage::OnOK() {
    auto store = [this](const char* name, DWORD value) { m_settings->SetDWord(name, value, 0); };
    store("IsRollingEnabled", m_rotation->isChecked() ? 1 : 0);
    store("DontBotherMe", m_noPassword->isChecked() ? 1 : 0);
    store("RememberDontBother", m_rememberNoPassword->isChecked() ? 1 : 0);
    // The edit gets its text only from OnInitDialog or the arrows; a stored 90 is written back
    // unchanged if the arrows were not used.
    store("RollingTimeInterval", m_interval->text().toUInt());
    // The two display values are kept so they can be posted after saving.
    const DWORD showDateTime = m_showDateTime->isChecked() ? 1 : 0;
    const DWORD showFrame = m_showFrames->isChecked() ? 1 : 0;
    store("ShowDateTime", showDateTime);
    store("ShowFrame", showFrame);
    store("ProtectReplayo", m_protectPlayer->isChecked() ? 1 : 0);
    store("AllowDefaultFullScreen", m_defaultFullScreen->isChecked() ? 1 : 0);
    store("SpanMultiple", m_spanMonitors->isChecked() ? 1 : 0);
    m_settings->Save(3);
    // The posts follow Save, and wParam carries the same 1 or 0 that was stored.
    platform::PostMessage(m_mainWindow, WM_APP_SHOW_DATETIME, showDateTime, 0);
    platform::PostMessage(m_mainWindow, WM_APP_SHOW_FRAME, showFrame, 0);
    CPropertyPage::OnOK();
}
