#pragma once
// CWndFullscreen: the top-most window that covers the screen while full screen is on. The capture
// library renders into it; it hands the mouse and the keys to the video window (Escape leaves full
// screen the way the middle button does) and takes the focus back every 500 ms and whenever it
// loses it.

#include "platform/MessageWindow.h"
#include "platform/WinTypes.h"

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

class CWDMVideo;

class CWndFullscreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFocusPeriodMs = 500;

    CWndFullscreen();
    ~CWndFullscreen() override;

    void SetTarget(CWDMVideo* target) { m_target = target; }
    CWDMVideo* GetTarget() const { return m_target; }
    // Starts the timer that takes the focus back.
    void StartFocusTimer() { m_focusTimer.start(kFocusPeriodMs, this); }
    HWND GetSafeHwnd() const { return m_window.Id(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Forward(UINT message, WPARAM wParam, LPARAM lParam);
    void TakeFocus();

    platform::CMessageWindow m_window;
    QPointer<CWDMVideo> m_target;
    QBasicTimer m_focusTimer;
};
