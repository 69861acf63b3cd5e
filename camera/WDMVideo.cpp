/*
 * Turns mouse and focus input on the video picture into messages for the main window. Qt events,
 * and in full screen the messages CWndFullscreen posts to WindowProc, both end in the On handlers,
 * which share press, drag and move state with the static last drag point. A left press starts a
 * drag that sends TRACK_MOUSE_MOVE at each step of at least 10 pixels and ends with
 * TRACK_MOUSE_DOWN, or with a notice at the press point if the mouse never moved. SetNotify must
 * come first, and EnableInput gates notices and drag messages.
 */
#include "camera/WDMVideo.h"

#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "platform/Messages.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

std::atomic<bool> g_headDragging{false};
std::atomic<bool> g_gaugeDragging{false};
QPoint CWDMVideo::s_lastDragPoint;

namespace {

// A move counts as a drag step once it is this far, in Manhattan distance, from the last drag
// point.
constexpr int kDragDistance = 10;

// Builds the mouse-message key bits: left 0x1, right 0x2, Shift 0x4, Control 0x8, middle 0x10; the
// full-screen window uses the same button bits for its presses.
WPARAM KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= 0x0001;
    if (buttons & Qt::RightButton)
        flags |= 0x0002;
    if (modifiers & Qt::ShiftModifier)
        flags |= 0x0004;
    if (modifiers & Qt::ControlModifier)
        flags |= 0x0008;
    if (buttons & Qt::MiddleButton)
        flags |= 0x0010;
    return flags;
}

} // namespace

CWDMVideo::CWDMVideo(QWidget* parent) : QWidget(parent) {
    setWindowTitle("WDMVideo");
    // ClickFocus lets a click take focus, which in turn posts the focus message.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
    // The black background fills whatever the rendered video does not cover.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Messages posted to this window's id reach WindowProc.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
}

CWDMVideo::~CWDMVideo() = default;

void CWDMVideo::SetNotify(HWND window, UINT mouseEventMessage, UINT focusMessage) {
    m_notify = window;
    m_mouseEventMessage = mouseEventMessage;
    m_focusMessage = focusMessage;
}

LRESULT CWDMVideo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The point is decoded as two signed 16-bit halves, so coordinates left of or above the window
    // stay negative.
    const QPoint point = PointFromParam(lParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        OnLButtonDown(point);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(point);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(point);
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(point);
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(point);
        break;
    case WM_MBUTTONDOWN:
        OnMButtonDown(point);
        break;
    case WM_MOUSEWHEEL:
        OnMouseWheel(wParam, lParam);
        break;
    default:
        break;
    }
    // Every message returns 0, whether handled or not.
    return 0;
}

// A notice is sent synchronously, so the main window handles it before this returns; PostNotice
// queues it instead.
void CWDMVideo::SendNotice(UINT mouseMessage, QPoint point) {
    if (m_enabled && m_mouseEventMessage)
        platform::SendMessage(m_notify, m_mouseEventMessage, mouseMessage,
                              MakePointParam(point.x(), point.y()));
}

void CWDMVideo::PostNotice(UINT mouseMessage, LPARAM lParam) {
    if (m_enabled && m_mouseEventMessage)
        platform::PostMessage(m_notify, m_mouseEventMessage, mouseMessage, lParam);
}

void CWDMVideo::TakeFocusIfElsewhere(bool post) {
    if (hasFocus())
        return;
    if (post)
        PostNotice(0, 0);
    setFocus(Qt::MouseFocusReason);
}

void CWDMVideo::OnLButtonDown(QPoint point) {
    if (m_fullScreen) {
        SendNotice(WM_LBUTTONDOWN, m_pressPoint);
        if (!hasFocus())
            PostNotice(0, 0);
        return;
    }
    TakeFocusIfElsewhere(true);
    m_pressPoint = point;
    m_moved = false;
    m_dragging = true;
    // Drag positions are kept in screen coordinates so they stay comparable while the grabbed
    // mouse is outside the window.
    const QPoint screen = mapToGlobal(point);
    if (m_enabled)
        platform::PostMessage(m_notify, RegMsg("TRACK_MOUSE_DOWN"), static_cast<WPARAM>(GetSafeHwnd()),
                              MakePointParam(screen.x(), screen.y()));
    s_lastDragPoint = screen;
    // The grab keeps moves and the release coming here even outside the window; only a visible
    // widget can grab.
    if (isVisible())
        grabMouse();
    // The cursor is saved for the release, because drag steps switch it to the drag cursor.
    m_savedCursor = cursor();
}

void CWDMVideo::OnMouseMove(QPoint point) {
    if (!m_fullScreen && !m_dragging)
        return;
    // Full-screen points arrive in the full-screen window's coordinates and are used unmapped.
    const QPoint at = m_fullScreen ? point : mapToGlobal(point);
    // From a last point of (100, 100), a move to (104, 105) is 9 away and sends nothing; a move to
    // (106, 105) is 11 away, sends TRACK_MOUSE_MOVE and becomes the new last point.
    const bool far = (at - s_lastDragPoint).manhattanLength() >= kDragDistance;
    // With the band on, any move at or below 10 pixels above the corner's height counts as a step,
    // however short.
    const bool nearCorner = m_cornerBand && at.y() >= m_videoCorner.y() - kDragDistance;
    if (far || nearCorner) {
        s_lastDragPoint = at;
        m_moved = true;
        if (m_enabled)
            platform::SendMessage(m_notify, RegMsg("TRACK_MOUSE_MOVE"), static_cast<WPARAM>(GetSafeHwnd()),
                                  MakePointParam(at.x(), at.y()));
        setCursor(LoadCursorResource(IDC_DRAG));
    }
    if (m_fullScreen) {
        if (!hasFocus())
            PostNotice(0, 0);
    } else {
        TakeFocusIfElsewhere(true);
    }
}

void CWDMVideo::OnLButtonUp(QPoint point) {
    g_headDragging = false;
    g_gaugeDragging = false;
    if (m_fullScreen) {
        // The point is scaled from screen size to video-window size: on a 1920 x 1080 screen with
        // a 352 x 288 window, (960, 540) becomes (176, 144); the 64-bit product keeps the
        // multiplication from overflowing.
        QPoint scaled = point;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize size = screen->geometry().size();
            // A zero-sized screen leaves the point unscaled.
            if (size.width() > 0 && size.height() > 0)
                scaled =
                    QPoint(static_cast<int>(static_cast<long long>(point.x()) * width() / size.width()),
                           static_cast<int>(static_cast<long long>(point.y()) * height() / size.height()));
        }
        SendNotice(WM_LBUTTONUP, m_pressPoint);
        if (m_moved && m_enabled)
            platform::PostMessage(m_notify, RegMsg("TRACK_MOUSE_DOWN"), static_cast<WPARAM>(GetSafeHwnd()),
                                  MakePointParam(scaled.x(), scaled.y()));
    } else if (!m_moved) {
        // A press and release with no drag step reports a single left-button-down notice at the
        // press point, sent on release.
        SendNotice(WM_LBUTTONDOWN, m_pressPoint);
    } else if (m_enabled) {
        // An ended drag posts TRACK_MOUSE_DOWN at the release's screen point.
        const QPoint screen = mapToGlobal(point);
        platform::PostMessage(m_notify, RegMsg("TRACK_MOUSE_DOWN"), static_cast<WPARAM>(GetSafeHwnd()),
                              MakePointParam(screen.x(), screen.y()));
    }
    // The grab is released only if this window holds it, since the press grabs only when visible.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    setCursor(m_savedCursor);
    m_dragging = false;
}

void CWDMVideo::OnRButtonDown(QPoint point) {
    if (m_fullScreen) {
        if (!hasFocus())
            PostNotice(0, 0);
    } else {
        TakeFocusIfElsewhere(true);
    }
    SendNotice(WM_RBUTTONDOWN, point);
}

void CWDMVideo::OnRButtonUp(QPoint point) {
    // Outside full screen a right release sends nothing.
    if (m_fullScreen)
        SendNotice(WM_RBUTTONUP, point);
}

void CWDMVideo::OnMButtonDown(QPoint point) {
    if (!m_fullScreen && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    SendNotice(WM_MBUTTONDOWN, point);
}

void CWDMVideo::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    // Wheel input goes out as plain WM_MOUSEWHEEL whatever EnableInput has set.
    platform::PostMessage(m_notify, WM_MOUSEWHEEL, wParam, lParam);
}

void CWDMVideo::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        OnLButtonDown(point);
        break;
    case Qt::RightButton:
        OnRButtonDown(point);
        break;
    case Qt::MiddleButton:
        OnMButtonDown(point);
        break;
    default:
        QWidget::mousePressEvent(event);
    }
}

void CWDMVideo::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(point);
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(point);
    else
        QWidget::mouseReleaseEvent(event);
}

void CWDMVideo::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->position().toPoint());
}

void CWDMVideo::wheelEvent(QWheelEvent* event) {
    const QPoint point = event->globalPosition().toPoint();
    const WPARAM flags = KeyFlags(event->buttons(), event->modifiers());
    // The delta keeps its 16-bit two's-complement form, so -120 becomes 65416 in the high word.
    const auto delta = static_cast<std::uint16_t>(static_cast<std::int16_t>(event->angleDelta().y()));
    OnMouseWheel(flags | (static_cast<WPARAM>(delta) << 16), MakePointParam(point.x(), point.y()));
}

void CWDMVideo::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // wParam 1 reports focus gained and 0 focus lost; nothing is posted until SetNotify gives a
    // message.
    if (m_focusMessage)
        platform::PostMessage(m_notify, m_focusMessage, 1, 0);
}

void CWDMVideo::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (m_focusMessage)
        platform::PostMessage(m_notify, m_focusMessage, 0, 0);
}
