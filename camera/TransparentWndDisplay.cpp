// Full screen. What the main window does with the video window's mouse notices is tracking's
// (TransparentWndTracking.cpp).
#include "camera/TransparentWnd.h"

#include "camera/LumivueWnd.h"
#include "camera/WDMVideo.h"
#include "camera/WndFullscreen.h"

#include <QGuiApplication>
#include <QScreen>

// Enters or leaves full screen and returns 1, or returns 0 without video. On entry, a resolution
// below the configured minimum is raised to the minimum's size, and the old index is kept for the
// return; for example, 320x240 with a 640x480 minimum saves the 320x240 index. The video is then
// redirected into a new full-screen window covering the primary screen, or 640x480 when there is
// none.
int CTransparentWnd::ToggleFullScreen() {
    if (!IsVideoReady() || !m_video)
        return 0;
    if (!m_fullScreen) {
        const DWORD resolutionX = GetDWord("VideoDriver\\ResolutionX");
        const DWORD resolutionY = GetDWord("VideoDriver\\ResolutionY");
        const DWORD minimumX = GetDWord("VideoDriver\\MinFullScreenResolutionX");
        const DWORD minimumY = GetDWord("VideoDriver\\MinFullScreenResolutionY");
        if (resolutionX < minimumX || resolutionY < minimumY) {
            m_restoreSizeIndex = FindVideoSize(static_cast<int>(resolutionX), static_cast<int>(resolutionY));
            SetVideoSize(FindVideoSize(static_cast<int>(minimumX), static_cast<int>(minimumY)));
        } else {
            m_restoreSizeIndex = -1;
        }
        QRect screen(0, 0, 640, 480);
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screen = primary->geometry();
        m_fullScreenWnd = std::make_unique<CWndFullscreen>();
        m_fullScreenWnd->setGeometry(screen);
        m_fullScreenWnd->show();
        m_fullScreenWnd->raise();
        m_fullScreenWnd->activateWindow();
        m_fullScreenWnd->setFocus(Qt::OtherFocusReason);
        m_fullScreenWnd->SetTarget(m_video);
        m_fullScreenWnd->StartFocusTimer();
        // The video goes to the full-screen window only after that window is shown and targeted,
        // and it fills the screen's size.
        if (GetCapvid()) {
            GetCapvid()->SetWnd(m_fullScreenWnd.get());
            GetCapvid()->SetVideoPos(0, 0, screen.width(), screen.height());
        }
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        SetDWord("VideoDriver\\FullScreen", 1);
        SendFullScreenStatusToParent();
    } else {
        // The video is sent back to the normal window at its display size before the full-screen
        // window is destroyed.
        int w = 0, h = 0;
        if (GetCapvid()) {
            GetCapvid()->GetVideoDisplaySize(&w, &h);
            GetCapvid()->SetWnd(m_video);
            GetCapvid()->SetVideoPos(0, 0, w, h);
        }
        m_fullScreenWnd.reset();
        m_video->setFocus(Qt::OtherFocusReason);
        QGuiApplication::restoreOverrideCursor();
        // A saved index of -1 means the size was not changed on entry, so nothing is restored.
        if (m_restoreSizeIndex >= 0)
            SetVideoSize(m_restoreSizeIndex);
    }
    // The flag flips only after either branch has finished, and the video window is told the new
    // state.
    m_fullScreen = !m_fullScreen;
    m_video->SetFullScreen(m_fullScreen != FALSE);
    return 1;
}
