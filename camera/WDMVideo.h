#pragma once
// CWDMVideo: the video window inside the display window, into which the capture library renders.
// It turns mouse and focus events on the picture into messages for the main window: "notices"
// (the mouse-event message with the mouse message as wParam and the point as lParam),
// TRACK_MOUSE_DOWN and TRACK_MOUSE_MOVE for drags, the wheel, and the focus message. In full
// screen the full-screen window posts the mouse messages here instead (WindowProc).

#include "platform/MessageWindow.h"
#include "platform/WinTypes.h"

#include <QCursor>
#include <QPoint>
#include <QWidget>

#include <atomic>

inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr WPARAM VK_ESCAPE = 0x1B;

inline LPARAM MakePointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | static_cast<DWORD>(x & 0xFFFF));
}
inline QPoint PointFromParam(LPARAM l) {
    return QPoint(static_cast<short>(l & 0xFFFF), static_cast<short>((l >> 16) & 0xFFFF));
}

// Set by the main window while the mouse drags the head; every left release clears it.
extern std::atomic<bool> g_headDragging;
// Set by the main window while the mouse drags the motion gauge's knob; every left release clears it.
extern std::atomic<bool> g_gaugeDragging;

class CWDMVideo : public QWidget {
    Q_OBJECT
public:
    explicit CWDMVideo(QWidget* parent);
    ~CWDMVideo() override;

    // Where the notices go, and the registered mouse-event and focus messages.
    void SetNotify(HWND window, UINT mouseEventMessage, UINT focusMessage);
    // Notices and drag messages go out only while enabled.
    void EnableInput(bool enabled) { m_enabled = enabled; }
    bool IsInputEnabled() const { return m_enabled; }
    void SetFullScreen(bool on) { m_fullScreen = on; }
    bool IsFullScreen() const { return m_fullScreen; }
    // Ends the drag under way: further moves send nothing until the next press.
    void EndDrag() { m_dragging = false; }
    // The bottom-right corner of the video in screen coordinates, and whether moves near its
    // height count as drags (motion detection under tracking).
    void SetVideoCorner(QPoint corner, bool band) {
        m_videoCorner = corner;
        m_cornerBand = band;
    }
    HWND GetSafeHwnd() const { return m_window.Id(); }

    // The mouse messages, as the full-screen window posts them (points in its coordinates).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnLButtonDown(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnMouseMove(QPoint point);
    void OnRButtonDown(QPoint point);
    void OnRButtonUp(QPoint point);
    void OnMButtonDown(QPoint point);
    void OnMouseWheel(WPARAM wParam, LPARAM lParam);
    void SendNotice(UINT mouseMessage, QPoint point);
    void PostNotice(UINT mouseMessage, LPARAM lParam);
    void TakeFocusIfElsewhere(bool post);

    platform::CMessageWindow m_window;
    HWND m_notify = 0;
    UINT m_mouseEventMessage = 0;
    UINT m_focusMessage = 0;
    bool m_enabled = false;
    bool m_fullScreen = false;
    QPoint m_videoCorner;
    bool m_cornerBand = false;
    bool m_dragging = false;
    bool m_moved = false;
    QPoint m_pressPoint;
    QCursor m_savedCursor;
    // The last drag point (screen coordinates), shared by every video window.
    static QPoint s_lastDragPoint;
};
