// The main window's side of its camera (CCameraDevice, CameraDevice.h): the video routed into the
// video window, the opening and closing the cell and the camera page ask for, the camera icon, and
// what the camera asks of the windows it shows in.
#include "camera/TransparentWnd.h"

#include "camera/CommandLine.h"
#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "camera/TrackingControl.h"
#include "camera/VideoDevices.h"
#include "camera/WDMVideo.h"
#include "camera/WndFullscreen.h"
#include "head/DigitalZoom.h"
#include "head/VisionDevice.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"

#include <cstdio>

void CTransparentWnd::EnsureVideoWindow() {
    if (m_video || !m_display)
        return;
    m_video = new CWDMVideo(m_display.get());
    m_video->setGeometry(0, 0, 352, 288);
    m_video->SetNotify(GetSafeHwnd(), RegMsg("MOUSE____________EVENT"), RegMsg("WM_SETKILLFOCUS"));
}

void CTransparentWnd::RouteVideoIntoWindow() {
    EnsureVideoWindow();
    CCapvid* capvid = GetCapvid();
    if (!capvid || !m_video)
        return;
    int w = 0, h = 0;
    capvid->GetVideoDisplaySize(&w, &h);
    m_video->EnableInput(false);
    m_video->SetNotify(GetSafeHwnd(), RegMsg("MOUSE____________EVENT"), RegMsg("WM_SETKILLFOCUS"));
    QWidget* old = capvid->GetWnd();
    capvid->SetWnd(m_video);
    capvid->SetVideoPos(0, 0, w, h);
    // The library's own window, now empty, goes.
    if (old && old != m_video && old != m_fullScreenWnd.get() && old->isWindow())
        delete old;
    m_video->EnableInput(true);
    OnCapWndSizeChanged(w, h);
}

LRESULT CTransparentWnd::OnCameraFinish(WPARAM open, LPARAM keep) {
    if (!m_camera->LockFrameAccess())
        return 0;
    if (!open) {
        if (!keep) {
            m_camera->ForgetDevice();
            if (m_display)
                m_display->SetMessage("No Camera Selected");
        }
        EnableTracking(0);
        m_camera->CloseVideo();
        if (m_display)
            m_display->update();
        m_camera->UnlockFrameAccess();
        return 0;
    }

    m_camera->PrepareReopen();
    const int result = OpenCamera();
    if (m_camera->FinishReopen()) {
        RouteVideoIntoWindow();
        // A new capture object starts with the device's own settings: full-auto as at creation.
        ApplyAutoColor();
        SetFrameRate30();
    }
    UpdateZoomViewGeometry();
    if (m_video && m_camera->IsVideoInitialised())
        m_video->show();
    m_camera->UnlockFrameAccess();
    return result;
}

int CTransparentWnd::ShowCameraIcon(int which) {
    const QIcon icon = LoadIconResource(which == 2 ? IDI_CAMERA : IDI_NO_CAMERA);
    setWindowIcon(icon);
    if (m_display)
        m_display->setWindowIcon(icon);
    return 1;
}

CCameraDevice::Window CTransparentWnd::CameraWindow() {
    CCameraDevice::Window window;
    window.noticeWindow = [this] { return GetSafeHwnd(); };
    window.captureChanged = [this](CCapvid* capvid) { m_surveillanceThread.SetCapvid(capvid); };
    window.addCameraZooms = [this](int index) { AddCameraZooms(index); };
    window.resetDisplayZoom = [this] {
        if (m_display)
            m_display->SetZoomFactor(1.0f);
    };
    window.showDisplay = [this] {
        if (m_display)
            m_display->Show(1);
    };
    window.displayWindow = [this]() -> QWidget* { return m_display.get(); };
    window.fullScreenWindow = [this]() -> QWidget* { return m_fullScreenWnd.get(); };
    window.fitZoomToDisplay = [this] {
        if (m_display)
            platform::PostMessage(m_display->GetSafeHwnd(), CLumivueWnd::WM_SIZE_MESSAGE, 0,
                                  MakePointParam(m_display->width(), m_display->height()));
    };
    window.picturePlaced = [this](int w, int h) {
        if (m_video)
            m_video->SetVideoCorner(m_video->mapToGlobal(QPoint(w, h)),
                                    (GetTrackingMode() & 4) && IsTracking());
    };
    window.resetZoom = [this] { HeadFeatures().ResetZoom(); };
    window.zoomUsableChanged = [this] { SendEnableZoomToParent(); };
    window.repaint = [this] { update(); };
    window.frameSizeChanged = [this](int w, int h) {
        // The engine and the tracker work in pixels of this frame, from the first move on, before
        // any frame reached the tracker.
        CTrackingControl::SetTrackingFrameSize(w, h);
        if (IsTracking())
            VisionInitTrack(VisionDeviceHandle(), 1, TrackPoint{w / 2, h / 2}, 0,
                            (GetTrackingMode() & 4) ? -3 : 0);
    };
    window.closeCamera = [this](bool keep) { OnCameraFinish(0, keep ? 1 : 0); };
    window.showCameraIcon = [this](int which) { ShowCameraIcon(which); };
    window.syncTracking = [this] {
        const BOOL wanted = (GetTrackingMode() & 2) ? TRUE : FALSE;
        if (IsTracking() != wanted)
            EnableTracking(wanted);
    };
    window.showVideo = [this] {
        RouteVideoIntoWindow();
        if (m_video && m_display) {
            m_video->show();
            m_display->SetVideoChild(m_video);
            m_display->Show(1);
        }
    };
    window.forgetTracking = [this] { m_trackingControl->ForgetTracking(); };
    window.startup = [this] { Startup(); };
    window.videoCame = [this] { WakeMotionCapture(); };
    window.deviceLost = [this] {
        StartTimer("RESTART_DRIVER_TIMER", 10000);
        // The message shows in the display window; the video window under it goes.
        if (m_video)
            m_video->hide();
        if (m_display) {
            m_display->SetMessage("Video Device Lost");
            m_display->update();
        }
    };
    return window;
}
