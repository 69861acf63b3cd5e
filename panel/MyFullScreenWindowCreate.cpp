/*
 * Creation of the main window. CreateMyFullScreenWindow applies the stored password and screen
 * settings and sets the geometry. OnCreate then builds the child widgets and starts the layout and
 * AutoScan. m_creating stays set across both, so geometry changes made meanwhile are not stored as
 * the windowed rectangle.
 */
#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/CardConfig.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelSettings.h"
#include "panel/TimePanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

BOOL CMyFullScreenWindow::CreateMyFullScreenWindow(const std::string& title) {
    m_title = title;
    setWindowTitle(QString::fromStdString(title));
    CSettings& settings = *m_parts.settings;
    // Unless RememberDontBother is set, each start clears DontBotherMe. When DontBotherMe stays 1,
    // the gate starts at remembered level 4.
    if (settings.GetDWord("RememberDontBother") == 0)
        settings.SetDWord("DontBotherMe", 0, 0);
    if (settings.GetDWord("DontBotherMe") == 1)
        m_parts.gate->SetRememberedLevel(4);

    m_creating = true;
    if (!IsFullScreen()) {
        setGeometry(StoredWindowRect());
    } else {
        // With fewer than two screens, the stored mode becomes 1, full screen on a single screen.
        if (QGuiApplication::screens().size() < 2)
            settings.SetDWord("FullScreenMode", 1, 0);
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        setGeometry(GetFullScreenRect());
        m_fullScreenSize = GetFullScreenRect().size();
    }
    OnCreate();
    m_creating = false;
    return TRUE;
}

void CMyFullScreenWindow::OnCreate() {
    CSettings& settings = *m_parts.settings;
    if (m_parts.reclaimer) {
        m_parts.reclaimer->Start();
        m_reclaimerStarted = true;
    }
    m_parts.gate->OnWindowCreated(GetSafeHwnd());

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) { OnVScroll(action); });

    m_bottomPanel = new CBottomPanel(m_parts.settings, GetSafeHwnd());
    // The bottom panel starts as a 100-pixel strip along the bottom edge, as wide as the window.
    m_bottomPanel->Create(this, QRect(0, height() - 100, width(), 100));
    m_timePanel = new CTimePanel;
    m_timePanel->Create(this);
    m_timePanel->setVisible(settings.GetDWord("ShowDateTime") != 0);

    // The open or collapsed state must be set before ShowResumePassword, which shows the button
    // only when the panel is open.
    if (settings.GetDWord("BottomPanelOpen"))
        m_bottomPanel->Open();
    else
        m_bottomPanel->Collapse();
    ShowResumePassword();

    if (!m_parts.toolFolder.empty())
        LaunchCardConfig(m_parts.toolFolder);

    // The layout is attached only once the bottom and time panels exist. It is then loaded from
    // settings and relaid out, and AutoScan starts last.
    m_parts.layout->Attach(this, m_bottomPanel, m_timePanel);
    m_parts.layout->LoadFromRegistry();
    Relayout();
    StartAutoScan();
}
