// The camera of the main window: choosing and opening the device, the size list and size changes,
// placing the preview in the video windows, closing, device loss, and frame grabs.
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

std::atomic<int> g_displayWidth{0};
std::atomic<int> g_displayHeight{0};

namespace {

void Console(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

int CTransparentWnd::InitVidCap() {
    DebugTrace("{ CTransparentWnd::InitVidCap() }\n");
    if (!m_capvid) {
        m_capvid = std::make_unique<CCapvid>(GetSafeHwnd(), RegMsg("CAPVID_MEM_ERROR"));
        NoteVideoReady();
        m_capvid->GetDeviceInfo();
        m_audioDevices = m_capvid->GetAudioDeviceCount();
    }
    const std::string path = GetString("VideoDriver\\DevicePath");
    const std::string name = GetString("VideoDriver\\DeviceName");
    DebugTrace("\tDevice Name: %s\n", name.c_str());
    DebugTrace("\tDevice Path: %s\n", path.c_str());

    std::vector<VideoDeviceEntry> devices;
    for (int i = 0; i < m_capvid->GetVideoDeviceCount(); ++i)
        devices.push_back({m_capvid->GetVideoDeviceName(i), m_capvid->GetVideoDevicePath(i)});
    int index = -1;
    int result = ChooseVideoDevice(devices, path, name, index);
    if (result == 3)
        DebugTrace("ERROR: Device not available!\n");
    else if (result == 2)
        DebugTrace("ERROR: Device not selected!\n");
    if (result == 0 && m_capvid->InitVideo(index) < 0)
        result = 1;
    if (result != 0) {
        if (result == 1)
            DebugTrace("ERROR: Device cannot be used!\n");
        return result;
    }

    m_capvid->SetCameraName(CurrentInstanceName().c_str());
    m_surveillance->SetCapvid(m_capvid.get());
    AddCameraZooms(index);
    if (!GetSupportedSizes()) {
        DebugTrace("ERROR: Device cannot be used!\n");
        return 1;
    }
    int sizeIndex = FindVideoSize(static_cast<int>(GetDWord("VideoDriver\\ResolutionX")),
                                  static_cast<int>(GetDWord("VideoDriver\\ResolutionY")));
    if (sizeIndex < 0)
        sizeIndex = static_cast<int>(m_sizes.size()) / 2;
    if (m_display)
        m_display->SetZoomFactor(1.0f);
    if (int sized = SetVideoSize(sizeIndex); sized != 0)
        return sized;
    m_videoMissing = FALSE;
    if (m_display)
        m_display->Show(1);
    return 0;
}

BOOL CTransparentWnd::GetSupportedSizes() {
    SIZE* list = nullptr;
    const int count = m_capvid ? m_capvid->GetVideoDriverSizeList(&list) : 0;
    if (count == 0) {
        platform::MessageBox(0, "Cannot get supported sizes.", "ERROR", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    m_sizes = BuildVideoSizeList(list, count);
    return TRUE;
}

int CTransparentWnd::FindVideoSize(int displayWidth, int displayHeight) const {
    return FindVideoSizeIn(m_sizes, displayWidth, displayHeight);
}

int CTransparentWnd::SetVideoSize(int index) {
    if (!m_capvid || !m_frame.Lock())
        return 1;
    int captureWidth = 0, captureHeight = 0, displayWidth = 0, displayHeight = 0;
    m_capvid->GetVideoDriverSize(&captureWidth, &captureHeight);
    m_capvid->GetVideoDisplaySize(&displayWidth, &displayHeight);
    CVideoSize target(captureWidth, captureHeight, displayWidth, displayHeight);
    if (index >= 0 && index < static_cast<int>(m_sizes.size()))
        target = m_sizes[static_cast<std::size_t>(index)];
    DebugTrace(
        "{ CTransparentWnd::SetVideoSize(): changing size from (%d x %d, %d x %d) to (%d x %d, %d x %d) }\n",
        displayWidth, displayHeight, captureWidth, captureHeight, target.m_displayWidth,
        target.m_displayHeight, target.m_captureWidth, target.m_captureHeight);

    if (IsVideoReady())
        m_capvid->ClosePreview();
    const bool digital = GetDWord("Zoom\\DigitalEnabled") != 0;
    const bool autoAdjust = GetDWord("Zoom\\AutoAdjust") != 0;
    if (digital && autoAdjust && m_display)
        platform::PostMessage(m_display->GetSafeHwnd(), CLumivueWnd::WM_SIZE_MESSAGE, 0,
                              MakePointParam(m_display->width(), m_display->height()));

    VIDEORECT rect;
    rect.nCaptureWidth = target.m_captureWidth;
    rect.nCaptureHeight = target.m_captureHeight;
    rect.nDisplayWidth = target.m_displayWidth;
    rect.nDisplayHeight = target.m_displayHeight;
    CAPPARAM param;
    const DWORD frameRate = GetDWord("VideoDriver\\FrameRate");
    DebugTrace("{ CTransparentWnd::SetVideoSize(): setting framerate to %d...", static_cast<int>(frameRate));
    m_capvid->SetFrameRate(static_cast<double>(frameRate), TRUE);
    if (!m_capvid->BuildPreview(&rect, &param, nullptr, 0, digital ? TRUE : FALSE, 1)) {
        Console("#####1######\n");
        m_capvid->Release();
        m_frame.Unlock();
        return 1;
    }
    Console("#####3######\n");
    if (!m_capvid->OpenPreview()) {
        Console("#####2######\n");
        m_capvid->Release();
        m_frame.Unlock();
        return 1;
    }
    Console("#####4######\n");

    int w = 0, h = 0;
    m_capvid->GetVideoDisplaySize(&w, &h);
    g_displayWidth = w;
    g_displayHeight = h;
    SetDWord("VideoDriver\\ResolutionX", static_cast<DWORD>(w));
    SetDWord("VideoDriver\\ResolutionY", static_cast<DWORD>(h));
    if (GetDWord("VideoDriver\\MinFullScreenResolutionX") < static_cast<DWORD>(w) ||
        GetDWord("VideoDriver\\MinFullScreenResolutionY") < static_cast<DWORD>(h)) {
        SetDWord("VideoDriver\\MinFullScreenResolutionX", static_cast<DWORD>(w));
        SetDWord("VideoDriver\\MinFullScreenResolutionY", static_cast<DWORD>(h));
    }
    OnCapWndSizeChanged(w, h);
    // The library keeps drawing where it was last told, at the old size: place the picture again,
    // over the whole screen while full screen holds it.
    if (QWidget* target = m_capvid->GetWnd(); target && target == m_fullScreenWnd.get())
        m_capvid->SetVideoPos(0, 0, target->width(), target->height());
    else
        m_capvid->SetVideoPos(0, 0, w, h);
    if (m_video)
        m_video->SetVideoCorner(m_video->mapToGlobal(QPoint(w, h)), (GetTrackingMode() & 4) && IsTracking());
    // Without automatic digital zoom a new size starts unzoomed; with it, the display window's
    // resize fits the zoom to the new frame.
    if (!(digital && autoAdjust))
        HeadFeatures().ResetZoom();
    DigitalZoomAllowed = digital ? 1 : 0;
    SendEnableZoomToParent();
    DebugTrace("{ SetVideoSize(): success. new size: %d x %d }\n", w, h);
    m_frame.Unlock();
    return 0;
}

LRESULT CTransparentWnd::OnCapWndSizeChanged(int width, int height) {
    if (!m_capvid)
        return 0;
    DebugTrace("{ OnCapWndSizeChanged: %d, %d }\n", width, height);
    m_lastWidth = width;
    m_lastHeight = height;
    const QRect rect = GetVideoRect(width, height);
    if (m_cameraState == 0)
        m_videoRect = rect;
    QWidget* preview = m_capvid->GetWnd();
    const bool movable = preview && preview != m_fullScreenWnd.get();
    if (movable)
        preview->setMask(QRect(0, 0, rect.width(), rect.height()));
    if (m_cameraState == 0) {
        update();
        g_displayWidth = width;
        g_displayHeight = height;
        // The engine and the tracker work in pixels of this frame, from the first move on, before
        // any frame reached the tracker.
        CTrackingControl::SetTrackingFrameSize(width, height);
        if (IsTracking())
            VisionInitTrack(VisionDeviceHandle(), 1, TrackPoint{width / 2, height / 2}, 0,
                            (GetTrackingMode() & 4) ? -3 : 0);
    }
    if (movable && m_display && preview->parentWidget() == m_display.get()) {
        preview->setGeometry((m_display->width() - rect.width()) / 2,
                             (m_display->height() - rect.height()) / 2, rect.width(), rect.height());
        preview->update();
    }
    if (m_display)
        m_display->update();
    return 0;
}

void CTransparentWnd::EnsureVideoWindow() {
    if (m_video || !m_display)
        return;
    m_video = new CWDMVideo(m_display.get());
    m_video->setGeometry(0, 0, 352, 288);
    m_video->SetNotify(GetSafeHwnd(), RegMsg("MOUSE____________EVENT"), RegMsg("WM_SETKILLFOCUS"));
}

void CTransparentWnd::RouteVideoIntoWindow() {
    EnsureVideoWindow();
    if (!m_capvid || !m_video)
        return;
    int w = 0, h = 0;
    m_capvid->GetVideoDisplaySize(&w, &h);
    m_video->EnableInput(false);
    m_video->SetNotify(GetSafeHwnd(), RegMsg("MOUSE____________EVENT"), RegMsg("WM_SETKILLFOCUS"));
    QWidget* old = m_capvid->GetWnd();
    m_capvid->SetWnd(m_video);
    m_capvid->SetVideoPos(0, 0, w, h);
    // The library's own window, now empty, goes.
    if (old && old != m_video && old != m_fullScreenWnd.get() && old->isWindow())
        delete old;
    m_video->EnableInput(true);
    OnCapWndSizeChanged(w, h);
}

int CTransparentWnd::StartVideo(int) {
    if (!m_frame.Lock())
        return 1;
    if (m_noCameraChosen) {
        ShowCameraIcon(1);
        OnCameraFinish(0, 0);
    } else if (!m_videoInitialised) {
        const int result = InitVidCap();
        if (result != 0) {
            OnCameraFinish(0, 1);
            m_frame.Unlock();
            return result;
        }
        m_videoInitialised = 1;
        NoteVideoReady();
        const BOOL wanted = (GetTrackingMode() & 2) ? TRUE : FALSE;
        if (IsTracking() != wanted)
            EnableTracking(wanted);
        ShowCameraIcon(m_videoInitialised ? 2 : 1);
    }
    if (m_videoInitialised) {
        m_cameraState = 0;
        int w = 0, h = 0;
        m_capvid->GetVideoDisplaySize(&w, &h);
        OnCapWndSizeChanged(w, h);
        RouteVideoIntoWindow();
        if (m_video && m_display) {
            m_video->show();
            m_display->SetVideoChild(m_video);
            m_display->Show(1);
        }
    } else {
        m_cameraState = 2;
    }
    m_frame.Unlock();
    return 0;
}

int CTransparentWnd::OpenCamera() {
    m_videoInitialised = 0;
    NoteVideoReady();
    DigitalZoomFactor = 1.0f;
    m_trackingControl->ForgetTracking();
    const int result = StartVideo();
    Startup();
    return result;
}

void CTransparentWnd::CloseCapture() {
    if (!m_capvid)
        return;
    m_videoReady = false;
    m_capvid->RegisterCallBack(nullptr);
    m_surveillance->SetCapvid(nullptr);
    m_capvid.reset();
}

LRESULT CTransparentWnd::OnCameraFinish(WPARAM open, LPARAM keep) {
    if (!m_frame.Lock())
        return 0;
    if (!open) {
        if (!keep) {
            SetString("VideoDriver\\DevicePath", kNoCameraPath);
            SetString("VideoDriver\\DeviceName", "");
            m_videoMissing = TRUE;
            if (m_display)
                m_display->SetMessage("No Camera Selected");
        }
        EnableTracking(0);
        m_videoInitialised = 0;
        NoteVideoReady();
        CloseCapture();
        if (m_display)
            m_display->update();
        m_frame.Unlock();
        return 0;
    }

    m_noCameraChosen = 0;
    m_videoInitialised = 0;
    NoteVideoReady();
    CloseCapture();
    const int result = OpenCamera();
    if (IsVideoReady()) {
        SetUpNewQuickCam();
        m_cameraState = 0;
    } else {
        m_cameraState = 2;
    }
    if (m_videoInitialised) {
        RouteVideoIntoWindow();
        // A new capture object starts with the device's own settings: full-auto as at creation.
        ApplyAutoColor();
        SetFrameRate30();
    }
    UpdateZoomViewGeometry();
    if (m_video && m_videoInitialised)
        m_video->show();
    m_frame.Unlock();
    return result;
}

void CTransparentWnd::SetUpNewQuickCam() {
    if (!IsVideoReady() || !m_capvid->QC3000_IsQC3000())
        return;
    // A QuickCam Pro 4000 chosen on the camera page may come with a negative property 12.
    if (GetDWord("VideoDriver\\Update") != 0 &&
        GetString("VideoDriver\\DeviceName").find("Logitech QuickCam Pro 4000") != std::string::npos) {
        DWORD value = 0;
        if (m_capvid->QC3000_GetCustomProp(12, &value) && static_cast<LONG>(value) < 0)
            m_capvid->QC3000_SetCustomProp(12, 0);
    }
    SetDWord("VideoDriver\\Update", 0);
}

DWORD CTransparentWnd::CaptureAFrame(BYTE** pixels, BOOL, CCapvid* other, int) {
    if (!IsVideoReady())
        return 0;
    CCapvid* source = other ? other : m_capvid.get();
    const DWORD bytes = m_frame.Grab(*source, pixels, other == nullptr);
    if (bytes == 0)
        Console("{ CTransparentWnd::CaptureAFrame(): ERROR: Cannot acquire Video Device for Capturing }\n");
    return bytes;
}

int CTransparentWnd::ShowCameraIcon(int which) {
    const QIcon icon = LoadIconResource(which == 2 ? IDI_CAMERA : IDI_NO_CAMERA);
    setWindowIcon(icon);
    if (m_display)
        m_display->setWindowIcon(icon);
    return 1;
}

LRESULT CTransparentWnd::OnCapvidMemError(WPARAM, LPARAM) {
    if (!m_capvid)
        return 0;
    const long event = m_capvid->GetDirectShowEvent();
    if (event == CAPVID_EVENT_MEMORY_ERROR)
        DebugTrace("{ CTransparentWnd::OnCapvidMemError(): Memory Error }\n");
    else if (event == CAPVID_EVENT_DEVICE_LOST)
        DebugTrace("{ CTransparentWnd::OnCapvidMemError(): ERROR: Video device lost }\n");
    else
        return 0;
    OnCameraFinish(0, 1);
    StartTimer("RESTART_DRIVER_TIMER", 10000);
    // The message shows in the display window; the video window under it goes.
    if (m_video)
        m_video->hide();
    m_videoMissing = TRUE;
    if (m_display) {
        m_display->SetMessage("Video Device Lost");
        m_display->update();
    }
    return 0;
}
