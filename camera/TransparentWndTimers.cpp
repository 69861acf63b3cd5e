// The timer dispatcher of the main window. Every timer's id is the number of a registered message
// name. The parent watch and the camera restart are here; the other timers' ticks come with
// their features.
#include "camera/TransparentWnd.h"

#include "camera/CommandLine.h"
#include "camera/RegisteredMessages.h"
#include "platform/Messages.h"

UINT_PTR CTransparentWnd::StartTimer(const char* name, UINT elapseMs) {
    const UINT id = RegMsg(name);
    if (id == 0 || !m_window.SetTimer(id, elapseMs))
        return 0;
    m_timerPeriods[id] = elapseMs;
    return id;
}

void CTransparentWnd::StopTimer(UINT_PTR& keptId) {
    if (keptId == 0)
        return;
    m_window.KillTimer(keptId);
    m_timerPeriods.erase(keptId);
    keptId = 0;
}

void CTransparentWnd::StopTimer(const char* name) {
    UINT_PTR id = RegMsg(name);
    StopTimer(id);
}

UINT CTransparentWnd::RunningTimerPeriod(UINT_PTR id) const {
    auto it = m_timerPeriods.find(id);
    return it == m_timerPeriods.end() ? 0 : it->second;
}

void CTransparentWnd::OnTimer(UINT_PTR id) {
    if (id == RegMsg("GRIDVUE_EXIT_TIMER")) {
        // The parent watch: the cell is gone, so is the camera.
        if (!platform::IsWindow(m_parentWindow))
            Quit();
    } else if (id == RegMsg("RESTART_DRIVER_TIMER")) {
        DebugTrace("{ WM_RESTART_DRIVER_TIMER } \n");
        StopTimer("RESTART_DRIVER_TIMER");
        OnCameraFinish(1, 0);
        if (!IsVideoReady())
            StartTimer("RESTART_DRIVER_TIMER", 10000);
    }
    ExpireSessions();
    CTransparentWindow::OnTimer(id);
}
