/*
 * Builds and switches the camera's on-screen windows. CreateDisplay makes the display window,
 * EnsureVideoWindow puts the video window inside it, and RouteVideoIntoWindow points the capture
 * library at that video window at the preview size. ToggleFullScreen moves the library's rendering
 * between the video window and a screen-covering CWndFullscreen, raising the video size to the
 * configured minimum on the way in and restoring it on the way out. Settings pass through
 * CWindowSettings, the capture object comes from IFrameSource, and every request to the main
 * window goes through the Window callbacks. A display window must exist before a video window can
 * be made.
 */
#include "camera/VideoWindows.h"

#include "camera/FrameSource.h"
#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "camera/WDMVideo.h"
#include "camera/WindowSettings.h"
#include "camera/WndFullscreen.h"
#include "outside/capturio/Capvid.h"
#include "platform/EmbeddedWindow.h"
#include "platform/Messages.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

CVideoWindows::CVideoWindows(const CWindowSettings& settings, IFrameSource& frames, Window window)
    : m_settings(settings), m_frames(frames), m_window(std::move(window)) {}

CVideoWindows::~CVideoWindows() = default;

CLumivueWnd& CVideoWindows::CreateDisplay() {
    // The cell shows the display window inside itself by its window system id, which the window
    // table carries for it.
    m_display = std::make_unique<CLumivueWnd>(this);
    // A zero id means the window system gave none, and the window table is then left untouched.
    if (std::uint32_t native = platform::NativeWindowId(m_display.get()))
        platform::SetWindowNativeId(m_display->GetSafeHwnd(), native);
    return *m_display;
}

CWDMVideo* CVideoWindows::GetVideoWindow() const {
    // QPointer yields null once the video window is destroyed, for example together with the
    // display window that parents it.
    return m_video.data();
}

QWidget* CVideoWindows::DisplayWidget() const {
    return m_display.get();
}

int CVideoWindows::ToggleFullScreen() {
    // Without video or a video window nothing changes, m_fullScreen keeps its value and 0 is
    // returned.
    if (!m_frames.IsVideoReady() || !m_video)
        return 0;
    if (!m_fullScreen) {
        const DWORD resolutionX = m_settings.GetDWord("VideoDriver\\ResolutionX");
        const DWORD resolutionY = m_settings.GetDWord("VideoDriver\\ResolutionY");
        const DWORD minimumX = m_settings.GetDWord("VideoDriver\\MinFullScreenResolutionX");
        const DWORD minimumY = m_settings.GetDWord("VideoDriver\\MinFullScreenResolutionY");
        // Either axis below its minimum raises the whole size: for example, 320 x 240 under a 640
        // x 480 minimum keeps the index of 320 x 240 to restore and switches to the index of 640 x
        // 480.
        if (resolutionX < minimumX || resolutionY < minimumY) {
            m_restoreSizeIndex =
                m_window.findVideoSize(static_cast<int>(resolutionX), static_cast<int>(resolutionY));
            m_window.setVideoSize(
                m_window.findVideoSize(static_cast<int>(minimumX), static_cast<int>(minimumY)));
        } else {
            m_restoreSizeIndex = -1;
        }
        // 640 x 480 is used when Qt reports no primary screen.
        QRect screen(0, 0, 640, 480);
        if (QScreen* primary = QGuiApplication::primaryScreen())
            screen = primary->geometry();
        m_fullScreenWnd = std::make_unique<CWndFullscreen>();
        m_fullScreenWnd->setGeometry(screen);
        m_fullScreenWnd->show();
        m_fullScreenWnd->raise();
        m_fullScreenWnd->activateWindow();
        m_fullScreenWnd->setFocus(Qt::OtherFocusReason);
        // The full-screen window posts its mouse and key input to the video window, which still
        // produces the notices.
        m_fullScreenWnd->SetTarget(m_video);
        m_fullScreenWnd->StartFocusTimer();
        if (CCapvid* capvid = m_frames.GetCapvid()) {
            capvid->SetWnd(m_fullScreenWnd.get());
            capvid->SetVideoPos(0, 0, screen.width(), screen.height());
        }
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        m_settings.SetDWord("VideoDriver\\FullScreen", 1);
        m_window.sendFullScreenStatus();
    } else {
        int w = 0, h = 0;
        // The library is pointed back at the video window before the full-screen window is
        // destroyed, so it is never left rendering into a deleted window.
        if (CCapvid* capvid = m_frames.GetCapvid()) {
            capvid->GetVideoDisplaySize(&w, &h);
            capvid->SetWnd(m_video);
            capvid->SetVideoPos(0, 0, w, h);
        }
        m_fullScreenWnd.reset();
        m_video->setFocus(Qt::OtherFocusReason);
        QGuiApplication::restoreOverrideCursor();
        // -1 means the size was not raised on entry, so it stays as it is.
        if (m_restoreSizeIndex >= 0)
            m_window.setVideoSize(m_restoreSizeIndex);
    }
    m_fullScreen = !m_fullScreen;
    // The video window learns the new state only after the windows have been swapped.
    m_video->SetFullScreen(m_fullScreen != FALSE);
    return 1;
}

void CVideoWindows::EnsureVideoWindow() {
    // Only one video window is made, and only once a display window exists to parent it.
    if (m_video || !m_display)
        return;
    m_video = new CWDMVideo(m_display.get());
    m_video->setGeometry(0, 0, 352, 288);
    m_video->SetNotify(m_window.windowId(), RegMsg("MOUSE____________EVENT"), RegMsg("WM_SETKILLFOCUS"));
}

void CVideoWindows::RouteVideoIntoWindow() {
    EnsureVideoWindow();
    CCapvid* capvid = m_frames.GetCapvid();
    if (!capvid || !m_video)
        return;
    int w = 0, h = 0;
    capvid->GetVideoDisplaySize(&w, &h);
    // Input is off while the library's window is swapped, so no notice goes out in the middle of
    // the change.
    m_video->EnableInput(false);
    m_video->SetNotify(m_window.windowId(), RegMsg("MOUSE____________EVENT"), RegMsg("WM_SETKILLFOCUS"));
    QWidget* old = capvid->GetWnd();
    capvid->SetWnd(m_video);
    capvid->SetVideoPos(0, 0, w, h);
    // The library's own window, now empty, goes.
    if (old && old != m_video && old != m_fullScreenWnd.get() && old->isWindow())
        delete old;
    m_video->EnableInput(true);
    m_window.capWndSizeChanged(w, h);
}

int CVideoWindows::ShowCameraIcon(int which) {
    // Any value but 2 gives the no-camera icon.
    const QIcon icon = LoadIconResource(which == 2 ? IDI_CAMERA : IDI_NO_CAMERA);
    m_window.showMainIcon(icon);
    if (m_display)
        m_display->setWindowIcon(icon);
    return 1;
}

void CVideoWindows::PutDisplayIntoParent() {
    // The cell took the display window into itself when it was greeted; the camera can only show
    // it there again.
    if (m_frames.IsVideoReady() && m_display)
        m_display->Show(1);
}

CCapvid* CVideoWindows::DisplayCapture() const {
    return m_frames.GetCapvid();
}

bool CVideoWindows::AutomaticZoomOn() const {
    // Automatic zoom needs both digital zoom and its automatic adjustment to be non-zero.
    return m_settings.GetDWord("Zoom\\DigitalEnabled") != 0 && m_settings.GetDWord("Zoom\\AutoAdjust") != 0;
}

bool CVideoWindows::IsVideoMissing() const {
    return m_window.videoMissing();
}

HWND CVideoWindows::CloseTarget() const {
    return m_window.windowId();
}
