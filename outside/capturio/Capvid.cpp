/*
 * Drives one capture device for a caller that works in device indices, preview windows and bitmap
 * copies. GetDeviceInfo lists devices, InitVideo opens one, BuildPreview fixes the capture size,
 * display size and window, and OpenPreview starts the device, an optional recorder and a capture
 * thread. That thread scales each frame to the display size and lets the zoom hook and draw
 * callback work on it under m_callbackLock. It then publishes the frame under m_imageLock to the
 * copy methods, the video widget's slot and the recorder. A lost device or failed allocation ends
 * the thread, clears the images and posts the event to the owner.
 */
#include "outside/capturio/Capvid.h"

#include "outside/capturio/AviRecorder.h"
#include "outside/capturio/DeviceDialog.h"
#include "outside/capturio/FramePool.h"
#include "outside/capturio/VideoSource.h"
#include "outside/capturio/VideoWidget.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <new>

using capturio::CameraFamily;
using capturio::FrameResult;

namespace {

constexpr int kMaxSide = 8192;

// Both sides must be 1 to 8192; sizes are checked with this before any frame of that size is made.
bool ValidSize(LONG width, LONG height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// Nearest-neighbour resampling of a bottom-up BGR frame.
void Resample(const BYTE* src, SIZE from, BYTE* dst, SIZE to) {
    // Source columns are worked out once, as byte offsets; e.g. going from 640 to 320 wide, output
    // column 5 reads source column 10, bytes 30..32 of the row. Rows map the same way, and both
    // frames are bottom-up, so the picture is not flipped.
    std::vector<int> xs(static_cast<std::size_t>(to.cx));
    for (LONG x = 0; x < to.cx; ++x)
        xs[x] = static_cast<int>(static_cast<long long>(x) * from.cx / to.cx) * 3;
    const std::size_t srcRow = static_cast<std::size_t>(from.cx) * 3;
    for (LONG y = 0; y < to.cy; ++y) {
        const BYTE* in = src + srcRow * static_cast<std::size_t>(static_cast<long long>(y) * from.cy / to.cy);
        BYTE* out = dst + static_cast<std::size_t>(y) * to.cx * 3;
        for (LONG x = 0; x < to.cx; ++x, out += 3) {
            const BYTE* p = in + xs[x];
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
}

} // namespace

CCapvid::CCapvid(WindowId owner, UINT message)
    : m_owner(owner), m_message(message), m_pool(capturio::CFramePool::Create()),
      m_slot(std::make_shared<capturio::CFrameSlot>()) {}

// Release stops the capture thread before the widgets that show its frames go away.
CCapvid::~CCapvid() {
    Release();
    // Our widgets die with us; off the GUI thread they are handed to it.
    if (CanUseWidgets()) {
        delete m_video.data();
        delete m_ownWindow.data();
    } else {
        if (m_video)
            m_video->deleteLater();
        if (m_ownWindow)
            m_ownWindow->deleteLater();
    }
}

// Always TRUE, even when the list is empty. The indices taken by the other methods refer to this
// list.
BOOL CCapvid::GetDeviceInfo() {
    m_devices = capturio::EnumerateDevices();
    m_audioDevices = capturio::CAudioInput::DeviceCount();
    return TRUE;
}

int CCapvid::GetVideoDeviceCount() const {
    return static_cast<int>(m_devices.size());
}

// An out-of-range index gives an empty string, not null. The pointer lives until the next
// GetDeviceInfo replaces m_devices.
const char* CCapvid::GetVideoDeviceName(int index) const {
    if (index < 0 || index >= GetVideoDeviceCount())
        return "";
    return m_devices[static_cast<std::size_t>(index)].name.c_str();
}

const char* CCapvid::GetVideoDevicePath(int index) const {
    if (index < 0 || index >= GetVideoDeviceCount())
        return "";
    return m_devices[static_cast<std::size_t>(index)].path.c_str();
}

int CCapvid::GetVideoDriverType(int index) const {
    return index >= 0 && index < GetVideoDeviceCount() ? 0 : -1;
}

// Any open device is released first, so a failed InitVideo leaves none open. A device reporting no
// usable size starts at 320 x 240, and one with no frame rate starts at 30 fps. The display size
// equals the capture size until BuildPreview.
int CCapvid::InitVideo(int index) {
    Release();
    if (index < 0 || index >= GetVideoDeviceCount())
        return -1;
    m_source = capturio::OpenDevice(m_devices[static_cast<std::size_t>(index)]);
    if (!m_source)
        return -1;
    m_index = index;
    m_event = 0;
    m_lost = false;
    m_sizes = m_source->Sizes();
    SIZE size = m_source->Size();
    m_captureSize = ValidSize(size.cx, size.cy) ? size : SIZE{320, 240};
    m_displaySize = m_captureSize;
    m_frameRate = m_source->FrameRate() > 0.0 ? m_source->FrameRate() : 30.0;
    return 0;
}

void CCapvid::SetCameraName(const char* name) {
    m_cameraName = name ? name : "";
    if (m_ownWindow)
        m_ownWindow->setWindowTitle(QString::fromStdString(m_cameraName));
}

// Needs InitVideo first. It stops any running preview, asks the device for the capture size, and
// then uses the size the device reads back.
BOOL CCapvid::BuildPreview(const VIDEORECT* rect, const CAPPARAM* param, QWidget* window, int,
                           BOOL digitalZoom, int) {
    if (!Device())
        return FALSE;
    ClosePreview();
    VIDEORECT r = rect ? *rect : VIDEORECT{};
    if (!ValidSize(r.nCaptureWidth, r.nCaptureHeight))
        return FALSE;
    if (!m_source->SetSize(r.nCaptureWidth, r.nCaptureHeight))
        return FALSE;
    m_captureSize = m_source->Size();
    // A display size outside 1..8192 means no scaling; frames are shown at capture size.
    m_displaySize = ValidSize(r.nDisplayWidth, r.nDisplayHeight) ? SIZE{r.nDisplayWidth, r.nDisplayHeight}
                                                                 : m_captureSize;
    m_source->SetFrameRate(m_frameRate);
    m_param = param ? *param : CAPPARAM{};
    // The last byte is forced to zero, so the name is terminated even when the caller filled the
    // whole array.
    m_param.szFileName[sizeof m_param.szFileName - 1] = '\0';
    m_digitalZoom = digitalZoom != FALSE;
    try {
        // One frame of each size now, so that a size the memory cannot hold fails here.
        m_pool->Get(m_captureSize.cx, m_captureSize.cy);
        m_pool->Get(m_displaySize.cx, m_displaySize.cy);
    } catch (const std::bad_alloc&) {
        // A memory failure here is reported only through m_event; no message is posted.
        m_event = CAPVID_EVENT_MEMORY_ERROR;
        return FALSE;
    }
    // A window from the caller is used as given. With none, and none set before, a top-level
    // window of the display size is made, but only on the GUI thread; elsewhere the preview runs
    // without one.
    if (window)
        SetWnd(window);
    else if (!m_window && CanUseWidgets()) {
        m_ownWindow = new QWidget;
        m_ownWindow->setWindowTitle(QString::fromStdString(m_cameraName));
        m_ownWindow->resize(m_displaySize.cx, m_displaySize.cy);
        m_window = m_ownWindow;
        EnsureVideoWidget();
    }
    m_built = true;
    return TRUE;
}

// Needs BuildPreview, and a call while running does nothing. If the recorder cannot open, the
// device is stopped again and no thread starts.
BOOL CCapvid::OpenPreview() {
    if (!m_built || !Device())
        return FALSE;
    if (m_running)
        return TRUE;
    m_event = 0;
    if (!m_source->Start())
        return FALSE;
    if (m_param.bCaptureToFile) {
        std::string path(m_param.szFileName, strnlen(m_param.szFileName, sizeof m_param.szFileName));
        auto recorder = std::make_unique<capturio::CAviRecorder>();
        // The recorder is opened at display size, the size ProcessFrame scales to; sound uses
        // m_audioFormat from SetAudioFormat.
        if (!recorder->Open(path, m_displaySize.cx, m_displaySize.cy, m_source->FrameRate(),
                            m_param.bCaptureAudio ? &m_audioFormat : nullptr)) {
            m_source->Stop();
            return FALSE;
        }
        m_recorder = std::move(recorder);
        m_recordStart = std::chrono::steady_clock::now();
    }
    // m_stop is cleared before the thread starts, or CaptureLoop would return at once.
    m_stop = false;
    m_thread = std::thread(&CCapvid::CaptureLoop, this);
    m_running = true;
    return TRUE;
}

// The thread stops before the device, so no ReadFrame is in progress when it stops. The recorder
// is closed last, after the final frame was written.
BOOL CCapvid::ClosePreview() {
    StopThread();
    if (m_running && m_source)
        m_source->Stop();
    m_running = false;
    if (m_recorder) {
        m_recorder->Close();
        m_recorder.reset();
    }
    return TRUE;
}

// The images are cleared under m_imageLock, so copies return 0 until a new frame is published.
// m_devices is kept, so InitVideo can reopen by index.
void CCapvid::Release() {
    ClosePreview();
    m_source.reset();
    m_lost = false;
    m_built = false;
    m_index = -1;
    m_sizes.clear();
    std::lock_guard lock(m_imageLock);
    m_current.reset();
    m_beforeCrop.reset();
    m_untouchedRows.reset();
}

// After a loss the source object is kept but treated as absent, so methods that go through
// Device() fail until Release or InitVideo.
capturio::CVideoSource* CCapvid::Device() const {
    return m_lost ? nullptr : m_source.get();
}

// Interrupt is called so a waiting ReadFrame can return as Interrupted and join can finish. m_stop
// is then reset for the next start.
void CCapvid::StopThread() {
    if (!m_thread.joinable())
        return;
    m_stop = true;
    m_source->Interrupt();
    m_thread.join();
    m_stop = false;
}

// Takes a new pool frame for each read, since a published frame is not written again. An
// interrupted read just rechecks m_stop, and a loss is reported only when the loop was not being
// stopped.
void CCapvid::CaptureLoop() {
    try {
        while (!m_stop) {
            auto captured = m_pool->Get(m_captureSize.cx, m_captureSize.cy);
            FrameResult result = m_source->ReadFrame(captured->Data());
            if (result == FrameResult::Interrupted)
                continue;
            if (result == FrameResult::Lost) {
                if (!m_stop)
                    ReportFailure(CAPVID_EVENT_DEVICE_LOST);
                return;
            }
            ProcessFrame(std::move(captured));
        }
    } catch (const std::bad_alloc&) {
        ReportFailure(CAPVID_EVENT_MEMORY_ERROR);
    }
}

// Scaling comes first, so the hook and the callback see display-size frames; the scaled frame
// replaces the captured one.
void CCapvid::ProcessFrame(std::shared_ptr<capturio::CFrame> frame) {
    if (m_displaySize.cx != m_captureSize.cx || m_displaySize.cy != m_captureSize.cy) {
        auto scaled = m_pool->Get(m_displaySize.cx, m_displaySize.cy);
        Resample(frame->Data(), m_captureSize, scaled->Data(), m_displaySize);
        frame = std::move(scaled);
    }
    std::shared_ptr<capturio::CFrame> beforeCrop;
    std::shared_ptr<capturio::CKeptRows> untouchedRows;
    {
        std::lock_guard callbackLock(m_callbackLock);
        // The hook runs only when BuildPreview enabled digital zoom. Both hooks are read under
        // m_callbackLock, so registering a new one waits for the frame in progress.
        const bool hook = m_hook && m_digitalZoom;
        // Keep the untouched picture only where something changes it: all of it before the hook
        // changes it, else the rows the callback draws into.
        if (hook) {
            BYTE* hooked = frame->Data();
            int width = frame->Width();
            int height = frame->Height();
            // The hook calls this lambda before changing the frame. It copies the frame at most
            // once, and the copy becomes the before-crop picture.
            m_hook->OnZoomKeeping(&hooked, &width, &height, [&] {
                if (beforeCrop)
                    return;
                beforeCrop = m_pool->Get(frame->Width(), frame->Height());
                std::memcpy(beforeCrop->Data(), frame->Data(), frame->Bytes());
            });
            // A picture of the hook's own is copied; one in our frame may only shrink.
            if (hooked && ValidSize(width, height)) {
                // A picture outside our frame is copied into a pool frame of the reported size.
                // One inside our frame only shrinks it, since the pixels are already in place. A
                // null pointer or a size outside 1..8192 leaves the frame unchanged.
                if (hooked != frame->Data()) {
                    auto own = m_pool->Get(width, height);
                    std::memcpy(own->Data(), hooked, own->Bytes());
                    frame = std::move(own);
                } else {
                    frame->Shrink(width, height);
                }
            }
        }
        if (m_callback) {
            // Once the hook changed the frame its copy is the untouched picture: what the callback
            // draws over needs no keeping.
            untouchedRows = std::make_shared<capturio::CKeptRows>(beforeCrop ? nullptr : frame->Data(),
                                                                  frame->Width(), frame->Height());
            m_callback->OnDrawFrame(frame->Data(), frame->Width(), frame->Height(), *untouchedRows);
            if (untouchedRows->Empty())
                untouchedRows.reset();
        }
    }
    Publish(std::move(frame), std::move(beforeCrop), std::move(untouchedRows));
}

// The three images are replaced together under m_imageLock, so a copy never pairs one frame with
// another frame's before-crop picture or rows. The slot and the recorder get the frame outside the
// lock, timed by the steady clock since OpenPreview.
void CCapvid::Publish(capturio::FramePtr frame, capturio::FramePtr beforeCrop,
                      std::shared_ptr<const capturio::CKeptRows> untouchedRows) {
    {
        std::lock_guard lock(m_imageLock);
        m_current = frame;
        m_beforeCrop = std::move(beforeCrop);
        m_untouchedRows = std::move(untouchedRows);
    }
    m_slot->Put(frame);
    if (m_recorder) {
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_recordStart).count();
        m_recorder->AddFrame(frame->Data(), frame->Width(), frame->Height(), seconds);
    }
}

// Runs on the capture thread. A loss marks the device gone so Device() returns null. The event
// code is the message's first parameter, and nothing is posted when the message number is 0.
void CCapvid::ReportFailure(long event) {
    m_event = event;
    if (event == CAPVID_EVENT_DEVICE_LOST)
        m_lost = true;
    {
        std::lock_guard lock(m_imageLock);
        m_current.reset();
        m_beforeCrop.reset();
        m_untouchedRows.reset();
    }
    if (m_message != 0)
        platform::PostMessage(m_owner, m_message, static_cast<std::uintptr_t>(event), 0);
}

// Refused after a loss. With no device open the rate is only stored: InitVideo replaces it with
// the device's own rate, and BuildPreview passes m_frameRate to the device.
BOOL CCapvid::SetFrameRate(double fps, BOOL) {
    if (!(fps > 0.0) || m_lost)
        return FALSE;
    if (m_source && !m_source->SetFrameRate(fps))
        return FALSE;
    m_frameRate = fps;
    return TRUE;
}

// TRUE only when the device reports a rate above zero; highest is optional.
BOOL CCapvid::GetFrameRate(double* current, double* highest) const {
    capturio::CVideoSource* device = Device();
    if (!device || !current)
        return FALSE;
    *current = device->FrameRate();
    if (highest)
        *highest = device->MaxFrameRate();
    return *current > 0.0;
}

BOOL CCapvid::GetVideoDriverSize(int* width, int* height) const {
    if (!width || !height)
        return FALSE;
    *width = m_captureSize.cx;
    *height = m_captureSize.cy;
    return TRUE;
}

BOOL CCapvid::GetVideoDisplaySize(int* width, int* height) const {
    if (!width || !height)
        return FALSE;
    *width = m_displaySize.cx;
    *height = m_displaySize.cy;
    return TRUE;
}

// The list is read again from the device on each call and held in m_sizes, so the pointer lives
// until m_sizes is next refreshed or cleared.
int CCapvid::GetVideoDriverSizeList(SIZE** list) {
    if (!Device() || !list)
        return 0;
    m_sizes = m_source->Sizes();
    *list = m_sizes.data();
    return static_cast<int>(m_sizes.size());
}

// Widgets are touched only when a QApplication exists and this is its thread; a plain
// QCoreApplication or any other thread gives false.
bool CCapvid::CanUseWidgets() const {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Makes the video widget on m_window or moves it there. It then applies the SetVideoPos rectangle
// if one was given, else the display size at the top left, and the shown state.
void CCapvid::EnsureVideoWidget() {
    if (!m_window || !CanUseWidgets())
        return;
    if (!m_video)
        m_video = new capturio::CVideoWidget(m_slot, m_window);
    else if (m_video->parentWidget() != m_window)
        m_video->setParent(m_window);
    if (m_videoWidth > 0 && m_videoHeight > 0)
        m_video->setGeometry(m_videoX, m_videoY, m_videoWidth, m_videoHeight);
    else
        m_video->setGeometry(0, 0, m_displaySize.cx, m_displaySize.cy);
    m_video->setVisible(m_videoShown);
}

QWidget* CCapvid::GetWnd() const {
    return m_window.data();
}

// A null window is stored and the video widget deleted; an owned window stays.
BOOL CCapvid::SetWnd(QWidget* window) {
    if (!CanUseWidgets())
        return FALSE;
    m_window = window;
    if (!window) {
        delete m_video.data();
        return TRUE;
    }
    EnsureVideoWidget();
    return TRUE;
}

// Sizes of zero or less are refused. The rectangle is kept even without a widget and applied when
// EnsureVideoWidget makes one.
BOOL CCapvid::SetVideoPos(int x, int y, int width, int height, const void*, const void*) {
    if (width <= 0 || height <= 0)
        return FALSE;
    m_videoX = x;
    m_videoY = y;
    m_videoWidth = width;
    m_videoHeight = height;
    if (m_video && CanUseWidgets())
        m_video->setGeometry(x, y, width, height);
    return TRUE;
}

BOOL CCapvid::ShowVideo(BOOL show) {
    m_videoShown = show != FALSE;
    if (m_video && CanUseWidgets())
        m_video->setVisible(m_videoShown);
    return TRUE;
}

// A null buffer asks for the size needed, header plus pixels. A buffer too small gives 0 and is
// left unwritten.
DWORD CCapvid::CopyImage(bool beforeCrop, BYTE* buffer, DWORD bufferSize) {
    capturio::FramePtr frame;
    std::shared_ptr<const capturio::CKeptRows> untouchedRows;
    {
        std::lock_guard lock(m_imageLock);
        // A before-crop request falls back to the current frame when the hook made no copy; the
        // kept rows then restore, in the copy, the picture as it was before the callback drew on
        // it.
        frame = beforeCrop && m_beforeCrop ? m_beforeCrop : m_current;
        if (beforeCrop && !m_beforeCrop)
            untouchedRows = m_untouchedRows;
    }
    if (!frame)
        return 0;
    // The frame is never changed once published: it is read without the lock.
    const std::size_t total = sizeof(BITMAPINFOHEADER) + frame->Bytes();
    if (!buffer)
        return static_cast<DWORD>(total);
    if (bufferSize < total)
        return 0;
    BITMAPINFOHEADER header;
    header.biWidth = frame->Width();
    header.biHeight = frame->Height();
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(frame->Bytes());
    std::memcpy(buffer, &header, sizeof header);
    std::memcpy(buffer + sizeof header, frame->Data(), frame->Bytes());
    if (untouchedRows)
        untouchedRows->Restore(buffer + sizeof header);
    return static_cast<DWORD>(total);
}

// Loops because a newer, larger frame can be published between the size query and the copy. It
// ends when a copy fits, or when no frame is left, as after a failure.
DWORD CCapvid::CopyImage(bool beforeCrop, std::vector<BYTE>& buffer) {
    // The size can change between the two calls; retry if the frame grew.
    for (;;) {
        DWORD need = CopyImage(beforeCrop, nullptr, 0);
        if (need == 0) {
            buffer.clear();
            return 0;
        }
        buffer.resize(need);
        DWORD got = CopyImage(beforeCrop, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (got != 0 || CopyImage(beforeCrop, nullptr, 0) == 0) {
            buffer.resize(got);
            return got;
        }
    }
}

DWORD CCapvid::GetCurrentImage(BYTE* buffer, DWORD bufferSize) {
    return CopyImage(false, buffer, bufferSize);
}

DWORD CCapvid::GetCurrentImage(std::vector<BYTE>& buffer) {
    return CopyImage(false, buffer);
}

DWORD CCapvid::GetCurrentImageBeforeCrop(BYTE* buffer, DWORD bufferSize) {
    return CopyImage(true, buffer, bufferSize);
}

DWORD CCapvid::GetCurrentImageBeforeCrop(std::vector<BYTE>& buffer) {
    return CopyImage(true, buffer);
}

// Returns the shared frame itself; holders keep it alive.
capturio::FramePtr CCapvid::GetCurrentFrame() const {
    std::lock_guard lock(m_imageLock);
    return m_current;
}

// Taking m_callbackLock waits out a frame in progress, so once this returns the capture thread no
// longer uses the old callback.
void CCapvid::RegisterCallBack(IFrameCallback* callback) {
    std::lock_guard lock(m_callbackLock);
    m_callback = callback;
}

void CCapvid::RegisterZoomStuff(IZoomHook* hook) {
    std::lock_guard lock(m_callbackLock);
    m_hook = hook;
}

// Same limits as CAudioInput::Start; it takes effect at the next OpenPreview that records with
// sound.
BOOL CCapvid::SetAudioFormat(int channels, int sampleRate, int bitsPerSample) {
    if (channels < 1 || channels > 2 || sampleRate < 1000 || sampleRate > 192000 ||
        (bitsPerSample != 8 && bitsPerSample != 16))
        return FALSE;
    m_audioFormat = {channels, sampleRate, bitsPerSample};
    return TRUE;
}

// FALSE without a device, off the GUI thread, or when the dialog has nothing to show; otherwise it
// runs modally and returns TRUE whatever the user did.
BOOL CCapvid::RunDialog(int kind, QWidget* owner) {
    if (!Device() || !CanUseWidgets())
        return FALSE;
    capturio::CDeviceDialog dialog(static_cast<capturio::CDeviceDialog::Kind>(kind), *m_source,
                                   QString::fromStdString(GetVideoDeviceName(m_index)), owner);
    if (!dialog.HasContent())
        return FALSE;
    dialog.exec();
    return TRUE;
}

BOOL CCapvid::DlgSetVideoSource(QWidget* owner) {
    return RunDialog(capturio::CDeviceDialog::VideoSource, owner);
}

BOOL CCapvid::DlgVideoFilter(QWidget* owner) {
    return RunDialog(capturio::CDeviceDialog::VideoFilter, owner);
}

BOOL CCapvid::DlgCrossBar(QWidget* owner) {
    return RunDialog(capturio::CDeviceDialog::Crossbar, owner);
}

BOOL CCapvid::DlgTVTuner(QWidget* owner) {
    return RunDialog(capturio::CDeviceDialog::Tuner, owner);
}

BOOL CCapvid::IsThereTVTuner() {
    return Device() && m_source->HasTuner();
}

// A crossbar is reported when the device has more than one input.
BOOL CCapvid::IsThereCrossBar() {
    return Device() && m_source->Inputs().size() > 1;
}

BOOL CCapvid::QC3000_IsQC3000() {
    return Device() && m_source->Family() == CameraFamily::QC3000;
}

BOOL CCapvid::KritterUSBAV_IsKritterUSBAV() {
    return Device() && m_source->Family() == CameraFamily::KritterUSBAV;
}

BOOL CCapvid::USB20WebCam_USB20WebCam() {
    return Device() && m_source->Family() == CameraFamily::USB20WebCam;
}

// The family check comes before the device call, so the property never reaches another kind of
// camera; the flags read back are dropped.
BOOL CCapvid::QC3000_GetCustomProp(int prop, DWORD* value) {
    long v = 0;
    DWORD flags = 0;
    if (!value || !QC3000_IsQC3000() || !m_source->GetCustomProp(prop, v, flags))
        return FALSE;
    *value = static_cast<DWORD>(v);
    return TRUE;
}

BOOL CCapvid::QC3000_SetCustomProp(int prop, DWORD value) {
    return QC3000_IsQC3000() && m_source->SetCustomProp(prop, static_cast<LONG>(value), 0);
}

BOOL CCapvid::KritterUSBAV_GetCustomProp(int prop, long* value, DWORD* flags) {
    return value && flags && KritterUSBAV_IsKritterUSBAV() && m_source->GetCustomProp(prop, *value, *flags);
}

BOOL CCapvid::KritterUSBAV_SetCustomProp(int prop, long value, DWORD flags) {
    return KritterUSBAV_IsKritterUSBAV() && m_source->SetCustomProp(prop, value, flags);
}

BOOL CCapvid::USB20WebCam_GetCustomProp(int prop, long* value, DWORD* flags) {
    return value && flags && USB20WebCam_USB20WebCam() && m_source->GetCustomProp(prop, *value, *flags);
}

BOOL CCapvid::USB20WebCam_SetCustomProp(int prop, long value, DWORD flags) {
    return USB20WebCam_USB20WebCam() && m_source->SetCustomProp(prop, value, flags);
}

BOOL CCapvid::QC3000_SetZoom(int level) {
    return QC3000_IsQC3000() && m_source->SetWebcamZoom(level);
}

// The open device answers for its own index; any other listed index answers from what enumeration
// recorded.
BOOL CCapvid::is_camcorder_zoom_supported(int index) {
    if (m_source && index == m_index)
        return !m_lost && m_source->CamcorderZoomSupported();
    return index >= 0 && index < GetVideoDeviceCount() &&
           m_devices[static_cast<std::size_t>(index)].camcorderZoom;
}

// Answered from the enumeration record of the open device.
BOOL CCapvid::is_camcorder() {
    return Device() && m_index >= 0 && m_devices[static_cast<std::size_t>(m_index)].camcorder;
}

BOOL CCapvid::camcorder_zoom(int direction) {
    return Device() && m_source->CamcorderZoom(direction);
}

// 0 when no device is usable.
int CCapvid::camcorder_get_zoom_status() {
    return Device() ? m_source->CamcorderZoomStatus() : 0;
}
