// The video windows' forwarders: the display, video and full-screen windows and full screen are
// CVideoWindows' (VideoWindows.h). What the main window does with the video window's mouse notices
// is tracking's (TransparentWndTracking.cpp).
#include "camera/TransparentWnd.h"

#include "camera/VideoWindows.h"

int CTransparentWnd::ToggleFullScreen() {
    return m_videoWindows->ToggleFullScreen();
}

BOOL CTransparentWnd::IsFullScreen() const {
    return m_videoWindows->IsFullScreen();
}

CLumivueWnd* CTransparentWnd::GetDisplayWindow() const {
    return m_videoWindows->GetDisplayWindow();
}

CWDMVideo* CTransparentWnd::GetVideoWindow() const {
    return m_videoWindows->GetVideoWindow();
}

CWndFullscreen* CTransparentWnd::GetFullScreenWindow() const {
    return m_videoWindows->GetFullScreenWindow();
}

QWidget* CTransparentWnd::DisplayWidget() const {
    return m_videoWindows->DisplayWidget();
}

void CTransparentWnd::EnsureVideoWindow() {
    m_videoWindows->EnsureVideoWindow();
}

void CTransparentWnd::RouteVideoIntoWindow() {
    m_videoWindows->RouteVideoIntoWindow();
}

int CTransparentWnd::ShowCameraIcon(int which) {
    return m_videoWindows->ShowCameraIcon(which);
}

void CTransparentWnd::PutDisplayIntoParent() {
    m_videoWindows->PutDisplayIntoParent();
}
