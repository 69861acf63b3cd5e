// The main window's side of its camera (CCameraDevice, CameraDevice.h): the opening and closing the
// cell and the camera page ask for, and what the camera asks of the windows it shows in.
#include "camera/TransparentWnd.h"

#include "camera/CommandLine.h"
#include "camera/LumivueWnd.h"
#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "camera/Resources.h"
#include "camera/SurveillanceCapture.h"
#include "camera/TrackingControl.h"
#include "camera/VideoDevices.h"
#include "camera/WDMVideo.h"
#include "camera/WndFullscreen.h"
#include "head/DigitalZoom.h"
#include "head/VisionDevice.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"

#include <cstdio>

LRESULT CTransparentWnd::OnCameraFinish(WPARAM open, LPARAM keep) {
    // The camera takes the frame lock itself, only while its capture object goes and while a new one
    // is made and built: the opening's boxes, the start-up with the cell's greeting and what follows
    // run without it, so other threads' frame reads never wait for them.
    if (!open) {
        if (!keep) {
            m_camera->ForgetDevice();
            if (CLumivueWnd* display = GetDisplayWindow())
                display->SetMessage("No Camera Selected");
        }
        EnableTracking(0);
        m_camera->CloseVideo();
        if (CLumivueWnd* display = GetDisplayWindow())
            display->update();
        return 0;
    }

    if (!m_camera->PrepareReopen()) {
        // The old capture is still there (the frame lock stayed taken): nothing was opened.
        char line[160];
        std::snprintf(line, sizeof line,
                      "The camera was not opened again: its capture could not close (the frame lock stayed "
                      "taken for %d ms).",
                      CFrameAccess::kLockWaitMs);
        LogLine(line);
        return 1;
    }
    const int result = OpenCamera();
    if (m_camera->FinishReopen()) {
        RouteVideoIntoWindow();
        // A new capture object starts with the device's own settings: full-auto as at creation.
        ApplyAutoColor();
        SetFrameRate30();
    }
    UpdateZoomViewGeometry();
    if (CWDMVideo* video = GetVideoWindow(); video && m_camera->IsVideoInitialised())
        video->show();
    return result;
}

CCameraDevice::Window CTransparentWnd::CameraWindow() {
    CCameraDevice::Window window;
    window.noticeWindow = [this] { return GetSafeHwnd(); };
    window.captureChanged = [this](CCapvid* capvid) {
        if (m_surveillance)
            m_surveillance->SetCapvid(capvid);
    };
    window.addCameraZooms = [this](int index) { AddCameraZooms(index); };
    window.resetDisplayZoom = [this] {
        if (CLumivueWnd* display = GetDisplayWindow())
            display->SetZoomFactor(1.0f);
    };
    window.showDisplay = [this] {
        if (CLumivueWnd* display = GetDisplayWindow())
            display->Show(1);
    };
    window.displayWindow = [this]() -> QWidget* { return GetDisplayWindow(); };
    window.fullScreenWindow = [this]() -> QWidget* { return GetFullScreenWindow(); };
    window.fitZoomToDisplay = [this] {
        if (CLumivueWnd* display = GetDisplayWindow())
            platform::PostMessage(display->GetSafeHwnd(), CLumivueWnd::WM_SIZE_MESSAGE, 0,
                                  MakePointParam(display->width(), display->height()));
    };
    window.picturePlaced = [this](int w, int h) {
        if (CWDMVideo* video = GetVideoWindow())
            video->SetVideoCorner(video->mapToGlobal(QPoint(w, h)), (GetTrackingMode() & 4) && IsTracking());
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
        CWDMVideo* video = GetVideoWindow();
        if (CLumivueWnd* display = GetDisplayWindow(); video && display) {
            video->show();
            display->SetVideoChild(video);
            display->Show(1);
        }
    };
    window.forgetTracking = [this] { m_trackingControl->ForgetTracking(); };
    window.startup = [this] { Startup(); };
    window.videoCame = [this] { WakeMotionCapture(); };
    window.deviceLost = [this] {
        StartTimer("RESTART_DRIVER_TIMER", 10000);
        // The message shows in the display window; the video window under it goes.
        if (CWDMVideo* video = GetVideoWindow())
            video->hide();
        if (CLumivueWnd* display = GetDisplayWindow()) {
            display->SetMessage("Video Device Lost");
            display->update();
        }
    };
    return window;
}
