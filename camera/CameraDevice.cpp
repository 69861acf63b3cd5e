// The camera of the main window: choosing and opening the device, the size list and size changes,
// closing, device loss, frame grabs and the camera's own properties.
#include "camera/CameraDevice.h"

#include "camera/CommandLine.h"
#include "camera/RegisteredMessages.h"
#include "camera/VideoDevices.h"
#include "camera/WindowSettings.h"
#include "common/Precondition.h"
#include "head/DigitalZoom.h"
#include "head/SoftTracker.h"
#include "platform/MessageBox.h"

#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

// The flush makes each marker show on the console at once, in the order the steps run, even when
// stdout is buffered.
void CameraConsole(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

} // namespace

// m_window holds the window's callbacks that this class calls; nothing is opened here, since
// OpenCamera starts the camera.
CCameraDevice::CCameraDevice(const CWindowSettings& settings, std::string instanceName, Window window)
    : m_settings(settings), m_instanceName(std::move(instanceName)), m_window(std::move(window)) {}

// Stop must have run before destruction, so the capture is closed while the window's callbacks can
// still be reached.
CCameraDevice::~CCameraDevice() {
    CORVANTA_PRECONDITION(m_stopped, "the camera closed before it went");
}

// A second Stop does nothing.
void CCameraDevice::Stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    // A lock not had within its bound keeps the capture object: it goes with the device, after
    // every reading thread ended.
    if (!CloseVideo())
        CameraConsole("{ CCameraDevice::Stop(): the frame lock was not free, the capture stays }\n");
}

void CCameraDevice::CFrameCallback::OnFrame(BYTE* frame, int width, int height) {
    SoftTrackingFrame(frame, 0, width, height);
}

void CCameraDevice::CFrameCallback::OnDrawFrame(BYTE* frame, int width, int height,
                                                capturio::CKeptRows& untouched) {
    // The watcher hands each row to untouched.Keep before the tracking draws on it, so the
    // caller's CKeptRows learns every row the drawing is about to change.
    struct Watcher final : ITrackRowWatcher {
        explicit Watcher(capturio::CKeptRows& rows) : rows(rows) {}
        void BeforeDrawing(int row) override { rows.Keep(row); }
        capturio::CKeptRows& rows;
    } watcher(untouched);
    SoftTrackingFrame(frame, width, height, &watcher);
}

void CCameraDevice::NoteVideoReady() {
    // Ready needs both the capture object and a finished initialisation. Because exchange returns
    // the old value, videoCame runs only on a change from not ready to ready; a repeated ready, or
    // a change to not ready, wakes nothing.
    const bool ready = m_capvid && m_videoInitialised;
    // The motion capture thread may sleep long without video: the video wakes it.
    if (m_videoReady.exchange(ready) != ready && ready && m_window.videoCame)
        m_window.videoCame();
}

// Returns 0 when the device runs. Returns 1 when the frame lock, InitVideo, the size list or the
// preview fails. Returns 2 or 3 for the choices the traces call not selected and not available.
// The capture object is made once and kept across calls, and its audio device count is read only
// at that making.
int CCameraDevice::InitVidCap() {
    DebugTrace("{ CTransparentWnd::InitVidCap() }\n");
    if (!m_capvid) {
        auto capvid = std::make_unique<CCapvid>(m_window.noticeWindow(), RegMsg("CAPVID_MEM_ERROR"));
        capvid->GetDeviceInfo();
        m_audioDevices = capvid->GetAudioDeviceCount();
        // Only the making is a change of the capture: the opening of the device, its size list and
        // its boxes run without the frame lock.
        if (!m_frame.Lock())
            return 1;
        m_capvid = std::move(capvid);
        m_frame.Unlock();
        NoteVideoReady();
    }
    const std::string path = m_settings.GetString("VideoDriver\\DevicePath");
    const std::string name = m_settings.GetString("VideoDriver\\DeviceName");
    DebugTrace("\tDevice Name: %s\n", name.c_str());
    DebugTrace("\tDevice Path: %s\n", path.c_str());

    // The list keeps the capture's own order, so the index ChooseVideoDevice returns is the one
    // InitVideo takes.
    std::vector<VideoDeviceEntry> devices;
    for (int i = 0; i < m_capvid->GetVideoDeviceCount(); ++i)
        devices.push_back({m_capvid->GetVideoDeviceName(i), m_capvid->GetVideoDevicePath(i)});
    int index = -1;
    int result = ChooseVideoDevice(devices, path, name, index);
    if (result == 3)
        DebugTrace("ERROR: Device not available!\n");
    else if (result == 2)
        DebugTrace("ERROR: Device not selected!\n");
    // InitVideo runs only for a chosen device, and its negative answer turns the result into 1.
    if (result == 0 && m_capvid->InitVideo(index) < 0)
        result = 1;
    if (result != 0) {
        if (result == 1)
            DebugTrace("ERROR: Device cannot be used!\n");
        return result;
    }

    m_capvid->SetCameraName(m_instanceName.c_str());
    m_window.captureChanged(m_capvid.get());
    m_window.addCameraZooms(index);
    if (!GetSupportedSizes()) {
        DebugTrace("ERROR: Device cannot be used!\n");
        return 1;
    }
    // The stored resolution picks the entry; when none matches, the middle entry is used, so with
    // 5 sizes that is index 2.
    int sizeIndex = FindVideoSize(static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionX")),
                                  static_cast<int>(m_settings.GetDWord("VideoDriver\\ResolutionY")));
    if (sizeIndex < 0)
        sizeIndex = static_cast<int>(m_sizes.size()) / 2;
    m_window.resetDisplayZoom();
    if (int sized = SetVideoSize(sizeIndex); sized != 0)
        return sized;
    m_videoMissing = FALSE;
    m_window.showDisplay();
    return 0;
}

// A missing capture or an empty list shows the error box and answers FALSE, leaving m_sizes as it
// was.
BOOL CCameraDevice::GetSupportedSizes() {
    SIZE* list = nullptr;
    const int count = m_capvid ? m_capvid->GetVideoDriverSizeList(&list) : 0;
    if (count == 0) {
        platform::MessageBox(0, "Cannot get supported sizes.", "ERROR", MB_OK | MB_ICONERROR);
        return FALSE;
    }
    m_sizes = BuildVideoSizeList(list, count);
    return TRUE;
}

int CCameraDevice::FindVideoSize(int displayWidth, int displayHeight) const {
    return FindVideoSizeIn(m_sizes, displayWidth, displayHeight);
}

// The frame lock is held from the start through OpenPreview, so no frame is read while the preview
// is torn down and rebuilt. Each failure releases the capture and unlocks before returning 1. An
// index outside the list rebuilds at the current driver and display sizes.
int CCameraDevice::SetVideoSize(int index) {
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

    // The old preview is closed only when video was ready; on a first opening there is none to
    // close.
    if (IsVideoReady())
        m_capvid->ClosePreview();
    const bool digital = m_settings.GetDWord("Zoom\\DigitalEnabled") != 0;
    const bool autoAdjust = m_settings.GetDWord("Zoom\\AutoAdjust") != 0;
    if (digital && autoAdjust)
        m_window.fitZoomToDisplay();

    VIDEORECT rect;
    rect.nCaptureWidth = target.m_captureWidth;
    rect.nCaptureHeight = target.m_captureHeight;
    rect.nDisplayWidth = target.m_displayWidth;
    rect.nDisplayHeight = target.m_displayHeight;
    CAPPARAM param;
    const DWORD frameRate = m_settings.GetDWord("VideoDriver\\FrameRate");
    DebugTrace("{ CTransparentWnd::SetVideoSize(): setting framerate to %d...", static_cast<int>(frameRate));
    m_capvid->SetFrameRate(static_cast<double>(frameRate), TRUE);
    if (!m_capvid->BuildPreview(&rect, &param, nullptr, 0, digital ? TRUE : FALSE, 1)) {
        CameraConsole("#####1######\n");
        m_capvid->Release();
        m_frame.Unlock();
        return 1;
    }
    CameraConsole("#####3######\n");
    if (!m_capvid->OpenPreview()) {
        CameraConsole("#####2######\n");
        m_capvid->Release();
        m_frame.Unlock();
        return 1;
    }
    CameraConsole("#####4######\n");

    // The display size is read back from the driver rather than taken from target, and that answer
    // is what is stored and passed to the windows.
    int w = 0, h = 0;
    m_capvid->GetVideoDisplaySize(&w, &h);
    m_displayWidth = w;
    m_displayHeight = h;
    // The rebuild is done: what the windows, the zoom and the cell learn of it runs without the lock
    // (the cell's answer is waited for).
    m_frame.Unlock();
    m_settings.SetDWord("VideoDriver\\ResolutionX", static_cast<DWORD>(w));
    m_settings.SetDWord("VideoDriver\\ResolutionY", static_cast<DWORD>(h));
    // When either side of the full-screen minimum is below the new size, both sides are set
    // together, so a minimum of 1024x480 with a new 800x600 becomes 800x600.
    if (m_settings.GetDWord("VideoDriver\\MinFullScreenResolutionX") < static_cast<DWORD>(w) ||
        m_settings.GetDWord("VideoDriver\\MinFullScreenResolutionY") < static_cast<DWORD>(h)) {
        m_settings.SetDWord("VideoDriver\\MinFullScreenResolutionX", static_cast<DWORD>(w));
        m_settings.SetDWord("VideoDriver\\MinFullScreenResolutionY", static_cast<DWORD>(h));
    }
    OnCapWndSizeChanged(w, h);
    // The library keeps drawing where it was last told, at the old size: place the picture again,
    // over the whole screen while full screen holds it.
    if (QWidget* target = m_capvid->GetWnd(); target && target == m_window.fullScreenWindow())
        m_capvid->SetVideoPos(0, 0, target->width(), target->height());
    else
        m_capvid->SetVideoPos(0, 0, w, h);
    m_window.picturePlaced(w, h);
    // Without automatic digital zoom a new size starts unzoomed; with it, the display window's
    // resize fits the zoom to the new frame.
    if (!(digital && autoAdjust))
        m_window.resetZoom();
    DigitalZoomAllowed = digital ? 1 : 0;
    m_window.zoomUsableChanged();
    DebugTrace("{ SetVideoSize(): success. new size: %d x %d }\n", w, h);
    return 0;
}

// The size is recorded on every call, but the video rect, the display size and the repaint change
// only while m_cameraState is 0. The preview is masked to the rect only when it is not the
// full-screen window. It is centred only when, in addition, it sits directly inside the display
// window. The answer is always 0.
LRESULT CCameraDevice::OnCapWndSizeChanged(int width, int height) {
    if (!m_capvid)
        return 0;
    DebugTrace("{ OnCapWndSizeChanged: %d, %d }\n", width, height);
    m_lastWidth = width;
    m_lastHeight = height;
    const QRect rect = VideoRectFor(width, height);
    if (m_cameraState == 0)
        m_videoRect = rect;
    QWidget* preview = m_capvid->GetWnd();
    const bool movable = preview && preview != m_window.fullScreenWindow();
    if (movable)
        preview->setMask(QRect(0, 0, rect.width(), rect.height()));
    if (m_cameraState == 0) {
        m_window.repaint();
        m_displayWidth = width;
        m_displayHeight = height;
        m_window.frameSizeChanged(width, height);
    }
    QWidget* display = m_window.displayWindow();
    if (movable && display && preview->parentWidget() == display) {
        preview->setGeometry((display->width() - rect.width()) / 2, (display->height() - rect.height()) / 2,
                             rect.width(), rect.height());
        preview->update();
    }
    if (display)
        display->update();
    return 0;
}

// Without a chosen camera, this shows icon 1 and calls closeCamera(false). Otherwise an
// uninitialised camera is opened, and a failed opening calls closeCamera(true) and returns
// InitVidCap's code. m_cameraState ends at 0, with the picture placed at the capture's display
// size, when video is initialised, and at 2 when it is not.
int CCameraDevice::StartVideo(int) {
    // The opening takes the frame lock only to make the capture object and to build its preview: its
    // boxes ("Cannot get supported sizes.") and the closing after a failure take none.
    if (m_noCameraChosen) {
        m_window.showCameraIcon(1);
        m_window.closeCamera(false);
    } else if (!m_videoInitialised) {
        const int result = InitVidCap();
        if (result != 0) {
            m_window.closeCamera(true);
            return result;
        }
        m_videoInitialised = 1;
        NoteVideoReady();
        m_window.syncTracking();
        m_window.showCameraIcon(m_videoInitialised ? 2 : 1);
    }
    if (m_videoInitialised) {
        m_cameraState = 0;
        int w = 0, h = 0;
        m_capvid->GetVideoDisplaySize(&w, &h);
        OnCapWndSizeChanged(w, h);
        m_window.showVideo();
    } else {
        m_cameraState = 2;
    }
    return 0;
}

// The initialised flag, the digital zoom factor (back to 1.0) and the tracking are reset before
// StartVideo. The window's startup runs whatever StartVideo answers.
int CCameraDevice::OpenCamera() {
    m_videoInitialised = 0;
    NoteVideoReady();
    DigitalZoomFactor = 1.0f;
    m_window.forgetTracking();
    const int result = StartVideo();
    m_window.startup();
    return result;
}

// No capture counts as closed. When the frame lock is not had, the answer is false and the capture
// is kept. Otherwise the callback is unregistered and the window is told the capture is gone
// before it is destroyed, all under the lock. A reader holding the lock, as CurrentFrame does,
// therefore sees the whole capture or none.
bool CCameraDevice::CloseCapture() {
    if (!m_capvid)
        return true;
    m_videoReady = false;
    if (!m_frame.Lock())
        return false;
    m_capvid->RegisterCallBack(nullptr);
    m_window.captureChanged(nullptr);
    m_capvid.reset();
    m_frame.Unlock();
    return true;
}

// Clearing the initialised flag first makes readiness false before the capture is released.
bool CCameraDevice::CloseVideo() {
    m_videoInitialised = 0;
    NoteVideoReady();
    return CloseCapture();
}

// The no-camera path and an empty name are stored, so the next device choice starts from
// kNoCameraPath rather than the lost device; m_videoMissing marks the loss.
void CCameraDevice::ForgetDevice() {
    m_settings.SetString("VideoDriver\\DevicePath", kNoCameraPath);
    m_settings.SetString("VideoDriver\\DeviceName", "");
    m_videoMissing = TRUE;
}

// Clearing m_noCameraChosen lets the next StartVideo open a device instead of showing the
// no-camera icon. The answer is CloseVideo's, which is false when the capture could not be closed.
bool CCameraDevice::PrepareReopen() {
    m_noCameraChosen = 0;
    return CloseVideo();
}

// m_cameraState becomes 0 with ready video, after the device setup, and 2 without. The answer
// tells whether the video was initialised.
bool CCameraDevice::FinishReopen() {
    if (IsVideoReady()) {
        SetUpNewQuickCam();
        m_cameraState = 0;
    } else {
        m_cameraState = 2;
    }
    return m_videoInitialised != 0;
}

// This acts only on a ready capture that reports QC3000 support. It looks at property 12 only
// while "VideoDriver\Update" is set and the device name contains the matched model, and turns only
// a value that is negative read as signed into 0. Update is cleared whenever the early return is
// not taken, so the property is looked at once per setting of Update.
void CCameraDevice::SetUpNewQuickCam() {
    if (!IsVideoReady() || !m_capvid->QC3000_IsQC3000())
        return;
    // A QuickCam Pro 4000 chosen on the camera page may come with a negative property 12.
    if (m_settings.GetDWord("VideoDriver\\Update") != 0 &&
        m_settings.GetString("VideoDriver\\DeviceName").find("Logitech QuickCam Pro 4000") !=
            std::string::npos) {
        DWORD value = 0;
        if (m_capvid->QC3000_GetCustomProp(12, &value) && static_cast<LONG>(value) < 0)
            m_capvid->QC3000_SetCustomProp(12, 0);
    }
    m_settings.SetDWord("VideoDriver\\Update", 0);
}

// An empty frame comes back when video is not ready or the lock is not had. Readiness is checked
// again under the lock, since the capture may close between the first check and the lock. With
// pauseCallback, the frame callback is off during the grab and set to m_frameCallback afterwards.
CameraFrame CCameraDevice::CurrentFrame(bool pauseCallback) {
    if (!IsVideoReady())
        return {};
    const CFrameAccess::CReading reading(m_frame);
    if (!m_frame.Lock())
        return {};
    capturio::FramePtr picture;
    if (CCapvid* capvid = IsVideoReady() ? m_capvid.get() : nullptr) {
        if (pauseCallback)
            capvid->RegisterCallBack(nullptr);
        picture = capvid->GetCurrentFrame();
        if (pauseCallback)
            capvid->RegisterCallBack(&m_frameCallback);
    }
    m_frame.Unlock();
    return MakeCameraFrame(std::move(picture));
}

// Only the memory-error and device-lost events act; any other event, or no capture, answers 0 and
// changes nothing. Both events close the camera with true, mark the video missing and tell the
// window the device is lost.
LRESULT CCameraDevice::OnCapvidMemError(WPARAM, LPARAM) {
    if (!m_capvid)
        return 0;
    const long event = m_capvid->GetDirectShowEvent();
    if (event == CAPVID_EVENT_MEMORY_ERROR)
        DebugTrace("{ CTransparentWnd::OnCapvidMemError(): Memory Error }\n");
    else if (event == CAPVID_EVENT_DEVICE_LOST)
        DebugTrace("{ CTransparentWnd::OnCapvidMemError(): ERROR: Video device lost }\n");
    else
        return 0;
    m_window.closeCamera(true);
    m_videoMissing = TRUE;
    m_window.deviceLost();
    return 0;
}

// --- camera properties

BOOL CCameraDevice::HasCameraProps() {
    // TRUE only for a ready capture of one of the three device families whose properties this
    // class sets.
    if (!IsVideoReady())
        return FALSE;
    return m_capvid->QC3000_IsQC3000() || m_capvid->KritterUSBAV_IsKritterUSBAV() ||
                   m_capvid->USB20WebCam_USB20WebCam()
               ? TRUE
               : FALSE;
}

// FALSE means no ready capture or no known family. QC3000 sets properties 0 and 4 in opposite
// orders for on and off, and 14 follows on. KritterUSBAV sets 7 to the value, while 0 and 6 keep
// their current value (0 when unreadable) and take the value as their flag. USB20WebCam sets 9 to
// the value and 13 to its opposite.
BOOL CCameraDevice::SetFullAuto(BYTE on) {
    if (!IsVideoReady())
        return FALSE;
    CCapvid& cam = *m_capvid;
    const DWORD v = on ? 1 : 0;
    if (cam.QC3000_IsQC3000()) {
        if (on) {
            cam.QC3000_SetCustomProp(0, 1);
            cam.QC3000_SetCustomProp(4, 1);
        } else {
            cam.QC3000_SetCustomProp(4, 0);
            cam.QC3000_SetCustomProp(0, 0);
        }
        cam.QC3000_SetCustomProp(14, v);
        return TRUE;
    }
    if (cam.KritterUSBAV_IsKritterUSBAV()) {
        cam.KritterUSBAV_SetCustomProp(7, static_cast<long>(v), 0);
        for (int prop : {0, 6}) {
            long value = 0;
            DWORD flags = 0;
            if (!cam.KritterUSBAV_GetCustomProp(prop, &value, &flags))
                value = 0;
            cam.KritterUSBAV_SetCustomProp(prop, value, v);
        }
        return TRUE;
    }
    if (cam.USB20WebCam_USB20WebCam()) {
        cam.USB20WebCam_SetCustomProp(9, static_cast<long>(v), 0);
        cam.USB20WebCam_SetCustomProp(13, on ? 0 : 1, 0);
        return TRUE;
    }
    return FALSE;
}

// QC3000 property 3 holds a code in steps of 5: code 5 gives (5+1)*5 = 30. Otherwise the driver's
// current rate is truncated, so 29.97 gives 29. Without ready video or either answer, the rate is
// 30.
int CCameraDevice::GetCameraFrameRate() {
    if (!IsVideoReady())
        return 30;
    DWORD code = 0;
    if (m_capvid->QC3000_GetCustomProp(3, &code))
        return (static_cast<int>(code) + 1) * 5;
    double current = 0, highest = 0;
    if (m_capvid->GetFrameRate(&current, &highest))
        return static_cast<int>(std::trunc(current));
    return 30;
}

void CCameraDevice::SFCSetFrameRate(int framesPerSecond) {
    if (IsVideoReady())
        m_capvid->SetFrameRate(static_cast<double>(static_cast<unsigned>(framesPerSecond)), TRUE);
}

void CCameraDevice::SetDefaultFrameRate() {
    SFCSetFrameRate(30);
}

// Both flags start at 0 and stay 0 for other devices, without ready video, or for a property that
// cannot be read; any nonzero property counts as 1. QC3000 reads horizontal from 5 and vertical
// from 6; USB20WebCam reads horizontal from 7 and vertical from 6.
void CCameraDevice::GetCameraAutoFlags(int& vertical, int& horizontal) {
    vertical = 0;
    horizontal = 0;
    if (!IsVideoReady())
        return;
    if (m_capvid->QC3000_IsQC3000()) {
        DWORD h = 0, v = 0;
        if (!m_capvid->QC3000_GetCustomProp(5, &h))
            h = 0;
        if (!m_capvid->QC3000_GetCustomProp(6, &v))
            v = 0;
        horizontal = h != 0;
        vertical = v != 0;
    } else if (m_capvid->USB20WebCam_USB20WebCam()) {
        long h = 0, v = 0;
        DWORD flags = 0;
        if (!m_capvid->USB20WebCam_GetCustomProp(7, &h, &flags))
            h = 0;
        if (!m_capvid->USB20WebCam_GetCustomProp(6, &v, &flags))
            v = 0;
        horizontal = h != 0;
        vertical = v != 0;
    }
}
