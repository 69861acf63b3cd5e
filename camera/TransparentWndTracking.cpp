// Tracking's window methods: switching it on and off, clicks on the video that pause the fixation or
// move the head, the zoom and focus buttons in full screen, and the head service's status notices;
// each is handed to CTrackingControl (camera/TrackingControl.h).
#include "camera/TransparentWnd.h"

#include "camera/Relations.h"
#include "camera/TrackingControl.h"

bool CTransparentWnd::IsClickPaused() {
    const CTransparentWnd* window = MainWindow();
    return window && window->m_trackingControl->IsClickPaused();
}

BOOL CTransparentWnd::IsTracking() const {
    return m_trackingControl->IsTracking();
}

IHeadFeatures& CTransparentWnd::HeadFeatures() {
    return m_trackingControl->HeadFeatures();
}

void CTransparentWnd::SetHeadFeatures(IHeadFeatures* features) {
    m_trackingControl->SetHeadFeatures(features);
}

int CTransparentWnd::EnableTracking(int on) {
    return m_trackingControl->EnableTracking(on);
}

LRESULT CTransparentWnd::OnTrackMouseDown(WPARAM wParam, LPARAM lParam) {
    return m_trackingControl->OnTrackMouseDown(wParam, lParam);
}

LRESULT CTransparentWnd::OnTrackMouseMove(WPARAM wParam, LPARAM lParam) {
    return m_trackingControl->OnTrackMouseMove(wParam, lParam);
}

LRESULT CTransparentWnd::OnVideoMouseEvent(WPARAM wParam, LPARAM lParam) {
    return m_trackingControl->OnVideoMouseEvent(wParam, lParam);
}

LRESULT CTransparentWnd::OnHeadStatus(WPARAM wParam, LPARAM lParam) {
    return m_trackingControl->OnHeadStatus(wParam, lParam);
}
