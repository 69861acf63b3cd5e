/*
 * Builds the guard-tour page, loads the Surveillance\\GuardTour section and writes it back at OK.
 * It also builds the tuner addresses from the published host name and the HTTP server port. The
 * motion type lives in m_motionType, which is set at load and by the two radio buttons rather than
 * read from the buttons at OK. OnKillActive refuses speed or time-out text that IsIntegerText
 * rejects before the base check runs, and showEvent rebuilds the addresses whenever the page is
 * shown.
 */
#include "settings/SettingsSurveillanceGuardTour.h"

#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>

bool IsIntegerText(const std::string& text) {
    // Accepts optional blanks, one optional sign, one to ten digits and optional blanks, and
    // nothing else. For example, " -42 " and "+7" pass, while "", "+", "12a" and an eleven-digit
    // number fail.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == digits || i - digits > 10)
        return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i == text.size();
}

CSettingsSurveillanceGuardTour::CSettingsSurveillanceGuardTour(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsSurveillanceGuardTour), "Surveillance::Guard Tour", host) {
}

BOOL CSettingsSurveillanceGuardTour::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* motion = new QGroupBox("Automated Tiltrax Motion", this);
    auto* grid = new QGridLayout(motion);
    auto* enable = Named(new QCheckBox("Move Tiltrax to", motion), 1525);
    auto* next = Named(new QRadioButton("next viewpoint", motion), 1528);
    auto* home = Named(new QRadioButton("home position", motion), 1529);
    auto* speed = Named(new QLineEdit(motion), 1526);
    auto* timeout = Named(new QLineEdit(motion), 1527);
    auto* breakCycle = Named(new QCheckBox("Break \"cycle\" on mouse click", motion), 1376);
    grid->addWidget(enable, 0, 0);
    grid->addWidget(next, 0, 1);
    grid->addWidget(home, 1, 1);
    grid->addWidget(new QLabel("with speed(1-10):", motion), 2, 0);
    grid->addWidget(speed, 2, 1);
    grid->addWidget(new QLabel("when Stillness Timeout Event (in seconds)", motion), 3, 0);
    grid->addWidget(timeout, 3, 1);
    grid->addWidget(new QLabel("occurs.", motion), 3, 2);
    grid->addWidget(breakCycle, 4, 0, 1, 3);
    grid->addWidget(new QLabel("Stillness Timeout Event depends on Tracking Mode:", motion), 5, 0, 1, 3);
    grid->addWidget(new QLabel("a)  If Tracking is off, Timeout is motion independent.", motion), 6, 0, 1, 3);
    grid->addWidget(new QLabel("b)  If Tracking is on, Timeout applies to subject being tracked.", motion), 7,
                    0, 1, 3);
    grid->addWidget(new QLabel("c)  If Tracking Motion, Timeout should be at least 3 seconds.", motion), 8, 0,
                    1, 3);
    layout->addWidget(motion);

    auto* viewpoints = new QGroupBox("Viewpoint Settings", this);
    auto* rows = new QGridLayout(viewpoints);
    rows->addWidget(new QLabel("To modify viewpoint order, web browse to Tuner page", viewpoints), 0, 0, 1,
                    2);
    rows->addWidget(new QLabel("Remote:", viewpoints), 1, 0);
    auto* remote = Named(new QLineEdit(viewpoints), 1531);
    remote->setReadOnly(true);
    rows->addWidget(remote, 1, 1);
    auto* localButton = Named(new QPushButton("Local", viewpoints), 1530);
    rows->addWidget(localButton, 2, 0);
    auto* local = Named(new QLineEdit(viewpoints), 1532);
    local->setReadOnly(true);
    rows->addWidget(local, 2, 1);
    layout->addWidget(viewpoints);
    layout->addStretch(1);

    connect(enable, &QCheckBox::clicked, this, [this](bool on) {
        EnableControls(on);
        SetModified(TRUE);
    });
    // Only "next viewpoint" allows the break-cycle box; choosing home disables it.
    connect(next, &QRadioButton::clicked, this, [this] {
        m_motionType = "viewpoint";
        Control<QWidget>(1376)->setEnabled(true);
        SetModified(TRUE);
    });
    connect(home, &QRadioButton::clicked, this, [this] {
        m_motionType = "home";
        Control<QWidget>(1376)->setEnabled(false);
        SetModified(TRUE);
    });
    connect(localButton, &QPushButton::clicked, this, [this] {
        // The tuner window opens on the local address from the last BuildAddresses call; with no
        // host, the click does nothing.
        if (GetHost())
            GetHost()->ShowTunerDialog(m_local);
    });
    connect(speed, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
    connect(timeout, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
    connect(breakCycle, &QCheckBox::clicked, this, [this] { SetModified(TRUE); });

    m_section = FindSection("Surveillance\\GuardTour");
    if (m_section) {
        enable->setChecked(m_section->GetDWord("Enable") != 0);
        speed->setText(QString::number(m_section->GetDWord("MotionSpeed")));
        breakCycle->setChecked(m_section->GetDWord("BreakCycle") != 0);
        timeout->setText(QString::number(m_section->GetDWord("StillnessTimeout")));
        // The stored text is kept as is. Anything but "viewpoint" checks the home button, yet that
        // text is written back unchanged at OK unless a radio button is clicked.
        m_motionType = m_section->GetString("MotionType");
        (m_motionType == "viewpoint" ? next : home)->setChecked(true);
        BuildAddresses();
    }
    // EnableControls switches the break-cycle box along with the rest, so after loading it is
    // enabled whenever the tour is, even with home selected.
    EnableControls(enable->isChecked());
    return TRUE;
}

void CSettingsSurveillanceGuardTour::EnableControls(bool on) {
    for (int id : {1528, 1529, 1526, 1527, 1376})
        Control<QWidget>(id)->setEnabled(on);
}

void CSettingsSurveillanceGuardTour::BuildAddresses() {
    CSettings* root = GetHost() ? GetHost()->GetSettings() : nullptr;
    // Without a host or its settings, the port is taken as 80.
    const int port = root ? static_cast<int>(root->GetDWord("HttpSvr\\Port")) : 80;
    char text[400];
    // Port 80 is left out of both addresses, and any other port is written after the host. For
    // example, port 8080 gives the loopback address with :8080 before the tuner login path.
    if (port == 80) {
        std::snprintf(text, sizeof text, "http://%s/", m_published.c_str());
        m_remote = text;
        m_local = "http://127.0.0.1/";
    } else {
        // snprintf cuts a remote address that does not fit the 400-byte buffer.
        std::snprintf(text, sizeof text, "http://%s:%d/", m_published.c_str(), port);
        m_remote = text;
        std::snprintf(text, sizeof text, "http://127.0.0.1:%d/", port);
        m_local = text;
    }
    m_local += "tunerLogin.php3?whichPage=/Tuner/TrkViewpoints.php3";
    Control<QLineEdit>(1531)->setText(QString::fromStdString(m_remote));
    Control<QLineEdit>(1532)->setText(QString::fromStdString(m_local));
}

void CSettingsSurveillanceGuardTour::showEvent(QShowEvent* event) {
    CSettingsTreePropPage::showEvent(event);
    // Addresses are rebuilt only once OnInitDialog has made the edits and found the section, and
    // they use the port as it is when the page is shown.
    if (IsCreated() && m_section)
        BuildAddresses();
}

BOOL CSettingsSurveillanceGuardTour::OnKillActive() {
    // Speed is checked before the time-out. The first bad one gets the message and focus, and the
    // base check runs only when both pass.
    for (int id : {1526, 1527}) {
        if (!IsIntegerText(Control<QLineEdit>(id)->text().toStdString())) {
            Box("Please enter an integer.", "Lumivue", MB_ICONEXCLAMATION);
            Focus(id);
            return FALSE;
        }
    }
    return CSettingsTreePropPage::OnKillActive();
}

void CSettingsSurveillanceGuardTour::OnOK() {
    // Without a section nothing is stored, but the base apply step still runs.
    if (m_section) {
        m_section->SetDWord("Enable", Control<QCheckBox>(1525)->isChecked() ? 1 : 0, 0);
        m_section->SetDWord(
            "MotionSpeed", static_cast<DWORD>(PageNumber(Control<QLineEdit>(1526)->text().toStdString())), 0);
        m_section->SetDWord("BreakCycle", Control<QCheckBox>(1376)->isChecked() ? 1 : 0, 0);
        m_section->SetDWord("StillnessTimeout",
                            static_cast<DWORD>(PageNumber(Control<QLineEdit>(1527)->text().toStdString())),
                            0);
        m_section->SetString("MotionType", m_motionType, 0);
    }
    CSettingsTreePropPage::OnOK();
}
