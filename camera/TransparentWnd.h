#pragma once
// CTransparentWnd: the main camera window. It keeps the seven schedule gates that the scheduler
// switches with messages WM_USER + 1 to WM_USER + 7 (wParam 1 on, 0 off); all start open.

#include "camera/TransparentWindow.h"

#include <atomic>

// The gates read outside the main window: stillness capture and motion capture.
extern std::atomic<DWORD> g_stillnessCaptureGate;
extern std::atomic<DWORD> g_motionCaptureGate;

class CTransparentWnd : public CTransparentWindow {
    Q_OBJECT
public:
    CTransparentWnd();

    DWORD SoundAlarmGate() const { return m_soundAlarmGate; }
    DWORD FtpAlarmGate() const { return m_ftpAlarmGate; }
    DWORD EmailAlarmGate() const { return m_emailAlarmGate; }
    DWORD PagerAlarmGate() const { return m_pagerAlarmGate; }
    DWORD MotionDetectionGate() const { return m_motionDetectionGate; }

signals:
    // A schedule switched a gate (message 1025 to 1031, wParam as posted).
    void scheduleGateChanged(UINT message, DWORD state);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::atomic<DWORD> m_soundAlarmGate{1};
    std::atomic<DWORD> m_ftpAlarmGate{1};
    std::atomic<DWORD> m_emailAlarmGate{1};
    std::atomic<DWORD> m_pagerAlarmGate{1};
    std::atomic<DWORD> m_motionDetectionGate{1};
};
