/*
 * Window geometry. Full-screen mode is a stored setting read through IsFullScreen and
 * GetFullScreenRect. The windowed rectangle lives in four stored edges that move and resize events
 * write. A maximise, whether from the system command or from the window manager, becomes full
 * screen, and changeEvent first restores the windowed rectangle that the maximise overwrote.
 */
#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "panel/TimePanel.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindowStateChangeEvent>

BOOL CMyFullScreenWindow::IsFullScreen() const {
    return IsFullScreenMode(m_parts.settings->GetDWord("FullScreenMode")) ? TRUE : FALSE;
}

QRect CMyFullScreenWindow::GetFullScreenRect() const {
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen, a fixed 640x480 rectangle is returned. Mode 2 spans the virtual
    // desktop of all screens; any other mode uses the primary screen.
    if (!primary)
        return QRect(0, 0, 640, 480);
    return m_parts.settings->GetDWord("FullScreenMode") == 2 ? primary->virtualGeometry()
                                                             : primary->geometry();
}

QRect CMyFullScreenWindow::StoredWindowRect() const {
    CSettings& settings = *m_parts.settings;
    const int left = static_cast<int>(settings.GetDWord("Window\\Left"));
    const int top = static_cast<int>(settings.GetDWord("Window\\Top"));
    const int right = static_cast<int>(settings.GetDWord("Window\\Right"));
    const int bottom = static_cast<int>(settings.GetDWord("Window\\Bottom"));
    // Right and Bottom are exclusive edges. For example, Left 100 and Right 900 give a width of
    // 800, and StoreWindowRect writes 100+800 back as 900.
    return QRect(left, top, right - left, bottom - top);
}

// With position false, Left and Top keep their stored values and only Right and Bottom follow the
// geometry. The previous rectangle and its timer change only when the stored rectangle really
// changed, which lets changeEvent recognise a maximise that has just resized the window.
void CMyFullScreenWindow::StoreWindowRect(bool position) {
    CSettings& settings = *m_parts.settings;
    const QRect before = StoredWindowRect();
    const QRect r = geometry();
    if (position) {
        settings.SetDWord("Window\\Left", static_cast<DWORD>(r.left()), 0);
        settings.SetDWord("Window\\Top", static_cast<DWORD>(r.top()), 0);
    }
    settings.SetDWord("Window\\Right", static_cast<DWORD>(r.left() + r.width()), 0);
    settings.SetDWord("Window\\Bottom", static_cast<DWORD>(r.top() + r.height()), 0);
    if (StoredWindowRect() != before) {
        m_windowRectBefore = before;
        m_windowRectChanged.start();
    }
}

// All four edges are written without touching m_windowRectBefore or its timer.
void CMyFullScreenWindow::WriteWindowRect(const QRect& r) {
    CSettings& settings = *m_parts.settings;
    settings.SetDWord("Window\\Left", static_cast<DWORD>(r.left()), 0);
    settings.SetDWord("Window\\Top", static_cast<DWORD>(r.top()), 0);
    settings.SetDWord("Window\\Right", static_cast<DWORD>(r.left() + r.width()), 0);
    settings.SetDWord("Window\\Bottom", static_cast<DWORD>(r.top() + r.height()), 0);
}

void CMyFullScreenWindow::OnSysCommand(WPARAM command) {
    // The low four bits of a system command are masked off before comparing.
    switch (command & 0xFFF0) {
    case SC_MAXIMIZE:
        EnterFullScreen();
        break;
    case SC_MINIMIZE:
        // No tray: the window goes to the task bar.
        showMinimized();
        break;
    default:
        break;
    }
}

void CMyFullScreenWindow::EnterFullScreen() {
    CSettings& settings = *m_parts.settings;
    // Spanning needs more than one screen and SpanMultiple set to 1.
    const bool span = QGuiApplication::screens().size() > 1 && settings.GetDWord("SpanMultiple") == 1;
    settings.SetDWord("FullScreenMode", span ? 2 : 1, 0);
    settings.Save(3);
    // Changing the window flags hides a visible widget, so show() follows the fit.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    FitFullScreen();
    show();
}

void CMyFullScreenWindow::FitFullScreen() {
    const QRect full = GetFullScreenRect();
    if (geometry() != full)
        setGeometry(full);
    m_fullScreenSize = full.size();
}

void CMyFullScreenWindow::LeaveFullScreen() {
    CSettings& settings = *m_parts.settings;
    settings.SetDWord("FullScreenMode", 0, 0);
    settings.Save(3);
    // The window is hidden before its flags change, so the frame returns on a hidden window, which
    // showNormal then shows at the stored rectangle.
    hide();
    setWindowFlags(Qt::Window);
    setGeometry(StoredWindowRect());
    showNormal();
}

void CMyFullScreenWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_destroyed)
        return;
    // The maximise button is the system's SC_MAXIMIZE: full screen instead of a maximised window.
    if (windowState() & Qt::WindowMaximized) {
        // A window manager moves and sizes the window before it says that it maximised it: when
        // the rectangle stored just before is the window's maximised one, the one before that is
        // the windowed one. (A manager that says so first finds nothing stored while maximised.)
        // On a loaded machine the notice can come later than kMaximiseSettleMs after the resize:
        // a stored rectangle whose frame covers the screen's work area is the maximised one then.
        const QRect stored = StoredWindowRect();
        const QRect workArea = screen() ? screen()->availableGeometry() : QRect();
        const bool justChanged =
            m_windowRectChanged.isValid() && m_windowRectChanged.elapsed() < kMaximiseSettleMs;
        const bool fillsWorkArea = workArea.isValid() && frameGeometry().contains(workArea);
        // Example: a windowed 800x600 window is maximised to 1920x1040. resizeEvent stores the new
        // size and keeps 800x600 as m_windowRectBefore. If the notice comes within 2 seconds, or
        // the window fills the work area, 800x600 is written back, so leaving full screen returns
        // to it.
        if (!IsFullScreen() && m_windowRectBefore.isValid() && stored == geometry() &&
            stored.size() != m_windowRectBefore.size() && (justChanged || fillsWorkArea))
            WriteWindowRect(m_windowRectBefore);
        // The work is deferred to the event loop, so the state change completes before the
        // maximised flag is cleared and full screen is entered.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMaximized);
            OnSysCommand(SC_MAXIMIZE);
        });
    }
}

void CMyFullScreenWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (m_destroyed)
        return;
    // The windowed rectangle is stored only in normal windowed state and never during creation.
    if (!IsFullScreen() && !m_creating && !isMinimized() && !isMaximized())
        StoreWindowRect(true);
    m_parts.layout->HideBalloons();
}

void CMyFullScreenWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_destroyed)
        return;
    if (!IsFullScreen() && !m_creating && !isMinimized() && !isMaximized())
        StoreWindowRect(false);
    // The scroll bar is placed again with its current visibility.
    if (m_scrollBar)
        PlaceScrollBar(!m_scrollBar->isHidden());
    if (m_bottomPanel)
        m_bottomPanel->Relayout();
    if (m_timePanel)
        m_timePanel->Reposition();
    Relayout();
}
