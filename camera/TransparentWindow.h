#pragma once
// CTransparentWindow: the skinned window base of the main camera window. A borderless pop-up the
// size of its shape bitmap, painted with a background bitmap, dragged with the left button, showing
// a cursor of its own while the button goes down. It is a window of the message layer: messages
// and timers addressed to its id run WindowProc on its thread.

#include "platform/MessageWindow.h"
#include "platform/WinTypes.h"

#include <QCursor>
#include <QWidget>

#include <optional>
#include <string>

inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;

class CTransparentWindow : public QWidget {
    Q_OBJECT
public:
    CTransparentWindow();
    ~CTransparentWindow() override;

    // x == -1 centres the window on the desktop. Without WS_VISIBLE in style it stays hidden.
    void Create(const std::string& title, UINT shapeBitmap, UINT backgroundBitmap, UINT timerPeriod,
                const QCursor& normalCursor, const std::optional<QCursor>& pressCursor, DWORD exStyle,
                DWORD style, QWidget* parent, int x, int y);

    // The window's id in the message layer (0 before Create).
    HWND GetSafeHwnd() const { return m_window.Id(); }

    // Called for every timer tick, also by a derived window after its own handling.
    virtual void OnTimer(UINT_PTR id);

protected:
    // The window procedure: WM_TIMER goes to OnTimer; everything else gets the default (0).
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    platform::CMessageWindow m_window;
    UINT m_backgroundBitmap = 0;
    UINT_PTR m_timerId = 0;
    UINT m_timerPeriod = 0;
    QCursor m_normalCursor;
    std::optional<QCursor> m_pressCursor;
};
