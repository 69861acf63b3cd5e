/*
 * Builds a frameless Qt window sized to a shape bitmap and paints a background bitmap over it.
 * Create attaches the widget to the message layer so that WM_TIMER reaches the virtual WindowProc
 * and then OnTimer. A left-button press swaps in the press cursor, arms a timer whose first tick
 * restores the normal cursor, and starts a system move. The timer id lives in m_timerId: the press
 * sets it, and the tick or the destructor kills it.
 */
#include "camera/TransparentWindow.h"

#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "platform/Messages.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

CTransparentWindow::CTransparentWindow() = default;

// The timer belongs to m_window, which still exists here because members are destroyed only after
// this body runs.
CTransparentWindow::~CTransparentWindow() {
    if (m_timerId)
        m_window.KillTimer(m_timerId);
    m_timerId = 0;
}

void CTransparentWindow::Create(const std::string& title, UINT shapeBitmap, UINT backgroundBitmap,
                                UINT timerPeriod, const QCursor& normalCursor,
                                const std::optional<QCursor>& pressCursor, DWORD exStyle, DWORD style,
                                QWidget* parent, int x, int y) {
    QRect desktop;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->geometry();
    QPixmap shape = LoadBitmapResource(shapeBitmap);
    // Only x is tested; y is overwritten too. For a 1920 x 1080 screen and a 200 x 100 shape, the
    // window lands at (860, 490).
    if (x == -1) {
        x = (desktop.width() - shape.width()) / 2;
        y = (desktop.height() - shape.height()) / 2;
    }
    setParent(parent);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QString::fromStdString(title));
    // Only the shape bitmap's size is used; its pixels are not read.
    setGeometry(x, y, shape.width(), shape.height());
    // Every message of the layer goes through the virtual WindowProc, so a derived window's
    // override receives it.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    m_backgroundBitmap = backgroundBitmap;
    m_timerPeriod = timerPeriod;
    m_normalCursor = normalCursor;
    m_pressCursor = pressCursor;
    setCursor(m_normalCursor);
    // Of style, only the WS_VISIBLE bit is read.
    if (style & WS_VISIBLE)
        show();
}

LRESULT CTransparentWindow::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_TIMER)
        OnTimer(wParam);
    return 0;
}

void CTransparentWindow::OnTimer(UINT_PTR id) {
    // The tick id is compared with the registered number; any other id does nothing here.
    if (id == RegMsg("TIMER_EVENT_FOR_CURSOR")) {
        // Killing the timer on its first tick makes it fire once.
        if (m_timerId)
            m_window.KillTimer(m_timerId);
        m_timerId = 0;
        setCursor(m_normalCursor);
    }
}

void CTransparentWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bitmap is loaded again on each paint and stretched to the current size.
    painter.drawPixmap(QRect(0, 0, width(), height()), LoadBitmapResource(m_backgroundBitmap));
}

void CTransparentWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Without a press cursor, the cursor stays and no timer runs, but the drag below still starts.
    if (m_pressCursor) {
        setCursor(*m_pressCursor);
        // The first tick of this timer puts the normal cursor back; a second press restarts it.
        if (m_timerPeriod)
            m_timerId = m_window.SetTimer(RegMsg("TIMER_EVENT_FOR_CURSOR"), m_timerPeriod);
    }
    // Drag the window as if its caption had been grabbed.
    if (QWindow* handle = windowHandle())
        handle->startSystemMove();
}
