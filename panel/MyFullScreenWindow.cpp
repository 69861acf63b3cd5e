/*
 * Message routing for the main window. The constructor hooks a platform message window to
 * WindowProc, which hands the panel's application messages, the timer, system commands and menu
 * commands to small handlers. Most handlers forward to the layout or the rights gate and then
 * relay out, and rights checks refresh the Resume Password button. paintEvent fills black only
 * where nothing covers the window.
 */
#include "panel/MyFullScreenWindow.h"

#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/MyButton.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "panel/TimePanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

CMyFullScreenWindow::CMyFullScreenWindow(const Parts& parts) : m_parts(parts) {
    setAttribute(Qt::WA_NativeWindow);
    // The background is painted around the cells only (paintEvent): the cameras' video lies
    // under the cells and is never painted over.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setCursor(Qt::ArrowCursor);
    // Messages sent to GetSafeHwnd arrive here for as long as m_window stays attached.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
}

CMyFullScreenWindow::~CMyFullScreenWindow() {
    // The window's messages end before its members go.
    m_window.Detach();
    // The reclaimer is stopped only if OnCreate started it.
    if (m_reclaimerStarted && m_parts.reclaimer)
        m_parts.reclaimer->Stop();
}

LRESULT CMyFullScreenWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Once m_destroyed is set, every message is ignored and answered with 0.
    if (m_destroyed)
        return 0;
    switch (message) {
    case WM_APP_SHOW_DATETIME:
        if (m_timePanel)
            m_timePanel->setVisible(wParam != 0);
        return 0;
    case WM_APP_SHOW_FRAME:
        m_parts.layout->SetFramesHidden(wParam ? FALSE : TRUE);
        return 0;
    case WM_APP_CELL:
        return OnCellAction(wParam, lParam);
    case WM_APP_LAYOUT:
        return OnLayoutButton(wParam);
    case WM_APP_PANEL:
        return OnPanelRequest(wParam);
    case WM_APP_DESTROY:
        DestroyWindow();
        return 0;
    case WM_APP_SELECT:
        // lParam is the list item; the layout knows its cell.
        OnCellAction(0, m_parts.layout->ListItemCellId(static_cast<int>(lParam)));
        return 0;
    case WM_APP_RIGHTS: {
        // The rights request may change DontBotherMe, so the Resume Password button is refreshed
        // after the gate answers. The gate's result is returned unchanged.
        const LRESULT result = m_parts.gate->OnRightsRequest(wParam, lParam);
        ShowResumePassword();
        return result;
    }
    case WM_APP_TALKING:
        m_parts.layout->ClearOtherTalking(static_cast<int>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kAutoScanTimer)
            OnAutoScanTick();
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(wParam);
        return 0;
    case WM_COMMAND:
        // Only the low word of wParam, the command id, is passed on.
        OnCommand(static_cast<UINT>(wParam & 0xFFFF));
        return 0;
    case WM_CLOSE:
        // A close forced from a camera cell (or by the system ending the session) skips the gate.
        if (wParam == 1 && lParam == 2)
            m_forcedClose = true;
        OnClose();
        return 0;
    default:
        return 0;
    }
}

// wParam picks the action on the cell whose id is lParam: 0 makes it primary and relays out, 1
// edits its remote connection, and 2 only relays out. Any other value does nothing.
LRESULT CMyFullScreenWindow::OnCellAction(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case 0:
        m_parts.layout->MakePrimary(static_cast<int>(lParam));
        Relayout();
        break;
    case 1:
        m_parts.layout->EditRemoteConnection(static_cast<int>(lParam));
        break;
    case 2:
        Relayout();
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CMyFullScreenWindow::OnLayoutButton(WPARAM wParam) {
    switch (wParam) {
    case 0:
    case 1:
    case 2:
        // Buttons 0 to 2 give square grids of type 0; for example, button 2 calls
        // OnLayoutCommand(3, 3, 0). Button 3 gives a 3x3 grid of type 1. Buttons 4 and 5 give 3x3
        // and 4x4 grids of type 2. Any other value only relays out.
        OnLayoutCommand(static_cast<int>(wParam) + 1, static_cast<int>(wParam) + 1, 0);
        break;
    case 3:
        OnLayoutCommand(3, 3, 1);
        break;
    case 4:
    case 5:
        OnLayoutCommand(static_cast<int>(wParam) - 1, static_cast<int>(wParam) - 1, 2);
        break;
    case 100:
        PopupLayoutMenu(266);
        break;
    case 101:
        PopupLayoutMenu(267);
        break;
    case 200:
        m_parts.layout->AddCamera();
        break;
    case 201:
        // "Resume Password": the next command asks again.
        m_parts.settings->SetDWord("DontBotherMe", 0, 0);
        m_parts.gate->SetRememberedLevel(0);
        break;
    default:
        Relayout();
        break;
    }
    return 0;
}

LRESULT CMyFullScreenWindow::OnPanelRequest(WPARAM wParam) {
    switch (wParam) {
    // Request 4 relays out and moves the clock. Request 6 answers 1 when a voice-call object
    // exists and reports S_OK. Requests 7 and 9 act only after a granted rights check.
    case 4:
        Relayout();
        if (m_timePanel)
            m_timePanel->Reposition();
        return 0;
    case 6:
        return m_voiceCall && m_voiceCall->IsVoIpEnabled() == S_OK ? 1 : 0;
    case 7:
        if (CheckRights(IRightsGate::kNoGroup))
            platform::PostMessage(GetSafeHwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 0;
    case 9:
        if (CheckRights(IRightsGate::kNoGroup))
            LeaveFullScreen();
        return 0;
    default:
        return 0;
    }
}

BOOL CMyFullScreenWindow::CheckRights(int group) {
    const BOOL granted = m_parts.gate->CheckRights(group);
    // A login may have set "DontBotherMe": the strip offers "Resume Password" then.
    if (granted)
        ShowResumePassword();
    return granted;
}

void CMyFullScreenWindow::Relayout() {
    m_parts.layout->Relayout();
}

void CMyFullScreenWindow::ShowResumePassword() {
    if (!m_bottomPanel)
        return;
    // The button is shown only when DontBotherMe is 1 and the bottom panel is open. Before
    // OnCreate has made the panel, nothing happens.
    if (CMyButton* resume = m_bottomPanel->Button(IDC_RESUME_PASSWORD))
        resume->setVisible(m_parts.settings->GetDWord("DontBotherMe") == 1 && m_bottomPanel->IsOpen());
}

void CMyFullScreenWindow::paintEvent(QPaintEvent* event) {
    // Black wherever no cell, bottom panel or time panel lies; they paint themselves.
    QRect area = rect();
    // In full screen the area is the full-screen rectangle mapped into the window's coordinates;
    // otherwise it is the window's own rectangle.
    if (IsFullScreen()) {
        const QRect screen = GetFullScreenRect();
        area = QRect(mapFromGlobal(screen.topLeft()), screen.size());
    }
    QRegion covered;
    m_parts.layout->GetCoveredRegion(covered);
    // Only the dirty part that no cell or panel covers is filled, one rectangle at a time.
    // Example: a 100x100 area with a 60x100 cell on its left fills the 40x100 strip on the right.
    const QRegion background = (QRegion(area) - covered) & event->region();
    QPainter painter(this);
    for (const QRect& r : background)
        painter.fillRect(r, Qt::black);
}
