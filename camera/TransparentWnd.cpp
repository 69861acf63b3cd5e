#include "camera/TransparentWnd.h"

#include "platform/Messages.h"

std::atomic<DWORD> g_stillnessCaptureGate{1};
std::atomic<DWORD> g_motionCaptureGate{1};

CTransparentWnd::CTransparentWnd() = default;

LRESULT CTransparentWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    std::atomic<DWORD>* gate = nullptr;
    switch (message) {
    case WM_USER + 1:
        gate = &m_soundAlarmGate;
        break;
    case WM_USER + 2:
        gate = &m_ftpAlarmGate;
        break;
    case WM_USER + 3:
        gate = &m_emailAlarmGate;
        break;
    case WM_USER + 4:
        gate = &m_pagerAlarmGate;
        break;
    case WM_USER + 5:
        gate = &m_motionDetectionGate;
        break;
    case WM_USER + 6:
        gate = &g_stillnessCaptureGate;
        break;
    case WM_USER + 7:
        gate = &g_motionCaptureGate;
        break;
    default:
        return CTransparentWindow::WindowProc(message, wParam, lParam);
    }
    *gate = static_cast<DWORD>(wParam);
    emit scheduleGateChanged(message, static_cast<DWORD>(wParam));
    return 0;
}
