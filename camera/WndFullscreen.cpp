/*
 * Provides the frameless, always-on-top window that covers the screen in full screen and passes
 * its input on as Windows-style messages posted to the target video window, which decodes them in
 * WindowProc. Mouse points stay in this window's coordinates, wheel points are global, and keys go
 * as key-down, character and key-up. It holds on to focus: losing it, or a tick of the focus
 * timer, takes it back while the window is visible.
 */
#include "camera/WndFullscreen.h"

#include "camera/WDMVideo.h"
#include "platform/Messages.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWheelEvent>

#include <cstdint>

namespace {

// The Windows virtual-key code of a Qt key, for the keys the video window may see.
WPARAM VirtualKey(const QKeyEvent* event) {
    // Escape maps straight to its virtual-key code.
    if (event->key() == Qt::Key_Escape)
        return VK_ESCAPE;
    const int key = event->key();
    // Qt's codes for digits and capital letters equal the Windows virtual-key codes, so they pass
    // as they are; other keys use the native code.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<WPARAM>(key);
    return static_cast<WPARAM>(event->nativeVirtualKey());
}

} // namespace

CWndFullscreen::CWndFullscreen()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("FullscreenVideo");
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The window gets a window-system id but handles no message itself.
    m_window.Attach(this, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
}

CWndFullscreen::~CWndFullscreen() = default;

void CWndFullscreen::Forward(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a target, input is dropped.
    if (m_target)
        platform::PostMessage(m_target->GetSafeHwnd(), message, wParam, lParam);
}

void CWndFullscreen::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        // wParam carries the pressed button's key bit, the same bit the video window's KeyFlags
        // uses.
        Forward(WM_LBUTTONDOWN, 0x0001, MakePointParam(p.x(), p.y()));
        break;
    case Qt::RightButton:
        Forward(WM_RBUTTONDOWN, 0x0002, MakePointParam(p.x(), p.y()));
        break;
    case Qt::MiddleButton:
        Forward(WM_MBUTTONDOWN, 0x0010, MakePointParam(p.x(), p.y()));
        break;
    default:
        break;
    }
}

void CWndFullscreen::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        Forward(WM_LBUTTONUP, 0, MakePointParam(p.x(), p.y()));
    else if (event->button() == Qt::RightButton)
        Forward(WM_RBUTTONUP, 0, MakePointParam(p.x(), p.y()));
}

void CWndFullscreen::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Forward(WM_MOUSEMOVE, 0, MakePointParam(p.x(), p.y()));
}

void CWndFullscreen::wheelEvent(QWheelEvent* event) {
    const QPoint p = event->globalPosition().toPoint();
    const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(event->angleDelta().y()));
    Forward(WM_MOUSEWHEEL, static_cast<WPARAM>(delta) << 16, MakePointParam(p.x(), p.y()));
}

void CWndFullscreen::keyPressEvent(QKeyEvent* event) {
    Forward(WM_KEYDOWN, VirtualKey(event), 0);
    // Only the first character of the text goes as WM_CHAR; keys without text send none.
    if (!event->text().isEmpty())
        Forward(WM_CHAR, static_cast<WPARAM>(event->text().at(0).unicode()), 0);
}

void CWndFullscreen::keyReleaseEvent(QKeyEvent* event) {
    // Escape leaves full screen through the middle-button path of the video window.
    if (event->key() == Qt::Key_Escape)
        Forward(WM_MBUTTONDOWN, 0, 0);
    else
        Forward(WM_KEYUP, VirtualKey(event), 0);
}

void CWndFullscreen::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Focus is taken back at once whenever it leaves, as long as the window is visible.
    TakeFocus();
}

void CWndFullscreen::timerEvent(QTimerEvent* event) {
    // Timers other than the focus timer go on to QWidget.
    if (event->timerId() == m_focusTimer.timerId())
        TakeFocus();
    else
        QWidget::timerEvent(event);
}

void CWndFullscreen::TakeFocus() {
    if (!isVisible() || hasFocus())
        return;
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}
