#pragma once
// The capture library: one CCapvid per open device. It lists the devices (V4L2 devices and the
// synthetic camera), opens one, runs its preview on a capture thread of its own, renders it into a
// widget, keeps the newest frame for grabs, hands every frame to a callback, and records the
// preview to an AVI file when asked.
//
// Frames: bottom-up rows of 24-bit BGR pixels, width * 3 bytes each, no padding. Per frame, on the
// capture thread: the device's frame is scaled to the display size; the zoom hook (when the
// preview was built with digital zoom) may change it; the callback sees it (and may draw into
// it); then that one buffer, no longer changed, is the current image, the preview picture and the
// next frame of the file (capturio::CFrame).
//
// A device that is lost (unplugged, or silent for too long) ends the preview: the owner's message is
// posted with platform::PostMessage, and every call that needs the device fails until InitVideo
// opened it again.
// Results are non-zero on success unless stated.

#include "outside/capturio/AudioInput.h"
#include "outside/capturio/Frame.h"
#include "outside/capturio/KeptRows.h"
#include "platform/WinTypes.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace capturio {
class CVideoSource;
class CAviRecorder;
class CFramePool;
class CFrameSlot;
class CVideoWidget;
struct DeviceEntry;
} // namespace capturio

// Capture and display sizes of a preview.
struct VIDEORECT {
    LONG nCaptureWidth = 320;
    LONG nCaptureHeight = 240;
    LONG nReserved1 = 0;
    LONG nReserved2 = 0;
    LONG nDisplayWidth = 320;
    LONG nDisplayHeight = 240;
    LONG nReserved3 = 0;
    LONG nReserved4 = 0;
};

// What a preview does besides showing: write a file, with sound.
struct CAPPARAM {
    LONG bCaptureToFile = 0;
    char szFileName[260] = {};
    LONG bCaptureAudio = 0;
    LONG nReserved = 0;
    LONG bPreview = 1;
};

// Events behind the failure message (GetDirectShowEvent).
inline constexpr long CAPVID_EVENT_MEMORY_ERROR = 1001;
inline constexpr long CAPVID_EVENT_DEVICE_LOST = 1002;

class CCapvid {
public:
    using WindowId = std::int32_t;
    // Called on the capture thread for every frame; the frame may be drawn into. Must not block.
    class IFrameCallback {
    public:
        virtual ~IFrameCallback() = default;
        virtual void OnFrame(BYTE* frame, int width, int height) = 0;
        // What the capture calls: a callback that tells untouched each row before it draws into it
        // spares the copy of the rows it leaves alone. This one keeps them all.
        virtual void OnDrawFrame(BYTE* frame, int width, int height, capturio::CKeptRows& untouched) {
            untouched.KeepAll();
            OnFrame(frame, width, height);
        }
    };
    // May scale the frame in place or point frame at a picture of its own (then also setting the
    // size); the library copies from it before the hook runs again. Must not block.
    class IZoomHook {
    public:
        virtual ~IZoomHook() = default;
        virtual void OnZoom(BYTE** frame, int* width, int* height) = 0;
        // What the capture calls: a hook that calls keep before it changes the frame spares the copy
        // of the frames it leaves as they are. This one always keeps.
        virtual void OnZoomKeeping(BYTE** frame, int* width, int* height, const std::function<void()>& keep) {
            keep();
            OnZoom(frame, width, height);
        }
    };

    // owner and message: posted (wParam the event, lParam 0) when the device fails.
    explicit CCapvid(WindowId owner = 0, UINT message = 0);
    virtual ~CCapvid();
    CCapvid(const CCapvid&) = delete;
    CCapvid& operator=(const CCapvid&) = delete;

    // Enumeration; names and paths stay valid until the next GetDeviceInfo.
    BOOL GetDeviceInfo();
    int GetVideoDeviceCount() const;
    const char* GetVideoDeviceName(int index) const;
    const char* GetVideoDevicePath(int index) const;
    // 0 for every device: all are of the kind the callers treat as WDM.
    int GetVideoDriverType(int index) const;
    int GetAudioDeviceCount() const { return m_audioDevices; }

    // Opens the device (negative on failure); the preview is built afterwards.
    int InitVideo(int index);
    int GetVideoDriverIndex() const { return m_index; }
    void SetCameraName(const char* name);

    BOOL BuildPreview(const VIDEORECT* rect, const CAPPARAM* param, QWidget* window = nullptr,
                      int reserved = 0, BOOL digitalZoom = FALSE, int reserved2 = 1);
    BOOL OpenPreview();
    BOOL ClosePreview();
    // Stops the preview and closes the device.
    void Release();

    BOOL SetFrameRate(double fps, BOOL apply = TRUE);
    // The current rate and the highest the device offers at the current size.
    BOOL GetFrameRate(double* current, double* highest) const;
    BOOL GetVideoDriverSize(int* width, int* height) const;
    BOOL GetVideoDisplaySize(int* width, int* height) const;
    // The count of sizes the device offers (0 on failure); list receives the library's array.
    int GetVideoDriverSizeList(SIZE** list);

    // The window the video is drawn into: the library's own after BuildPreview without a window,
    // else the one given to SetWnd. Widgets exist only on the GUI thread of a QApplication.
    QWidget* GetWnd() const;
    BOOL SetWnd(QWidget* window);
    BOOL SetVideoPos(int x, int y, int width, int height, const void* reserved1 = nullptr,
                     const void* reserved2 = nullptr);
    BOOL ShowVideo(BOOL show = TRUE);

    // Copies the header and pixels of the current frame into buffer and returns the byte count
    // (40 + width * height * 3); 0 when there is no frame or it does not fit. With a null buffer,
    // the byte count the current frame needs.
    DWORD GetCurrentImage(BYTE* buffer, DWORD bufferSize);
    DWORD GetCurrentImage(std::vector<BYTE>& buffer);
    // The same frame before the zoom hook and the callback changed it.
    DWORD GetCurrentImageBeforeCrop(BYTE* buffer, DWORD bufferSize);
    DWORD GetCurrentImageBeforeCrop(std::vector<BYTE>& buffer);
    // The current frame itself, shared rather than copied; null when there is none.
    capturio::FramePtr GetCurrentFrame() const;

    // Null stops the callback; once this returns the old callback is not running and is never
    // called again (it waits for a call in progress, unless called from inside the callback). The
    // receiver must outlive its registration.
    void RegisterCallBack(IFrameCallback* callback);
    void RegisterZoomStuff(IZoomHook* hook);

    // 1001 memory error, 1002 device lost, 0 none.
    long GetDirectShowEvent() const { return m_event; }
    // The device was lost and not opened again since.
    bool IsDeviceLost() const { return m_lost; }
    BOOL SetAudioFormat(int channels, int sampleRate, int bitsPerSample);

    BOOL DlgSetVideoSource(QWidget* owner);
    BOOL DlgVideoFilter(QWidget* owner);
    BOOL DlgCrossBar(QWidget* owner);
    BOOL DlgTVTuner(QWidget* owner);
    BOOL IsThereTVTuner();
    BOOL IsThereCrossBar();

    BOOL QC3000_IsQC3000();
    BOOL KritterUSBAV_IsKritterUSBAV();
    BOOL USB20WebCam_USB20WebCam();
    BOOL QC3000_GetCustomProp(int prop, DWORD* value);
    BOOL QC3000_SetCustomProp(int prop, DWORD value);
    BOOL KritterUSBAV_GetCustomProp(int prop, long* value, DWORD* flags);
    BOOL KritterUSBAV_SetCustomProp(int prop, long value, DWORD flags);
    BOOL USB20WebCam_GetCustomProp(int prop, long* value, DWORD* flags);
    BOOL USB20WebCam_SetCustomProp(int prop, long value, DWORD flags);

    // Webcam zoom level 50 (none) to 150.
    BOOL QC3000_SetZoom(int level);
    BOOL is_camcorder_zoom_supported(int index);
    BOOL is_camcorder();
    // direction 1 in, -1 out, 0 stop; the status reports the direction the zoom is moving in.
    BOOL camcorder_zoom(int direction);
    int camcorder_get_zoom_status();

private:
    // The open device, or null when there is none or it was lost.
    capturio::CVideoSource* Device() const;
    void CaptureLoop();
    void ProcessFrame(std::shared_ptr<capturio::CFrame> frame);
    void Publish(capturio::FramePtr frame, capturio::FramePtr beforeCrop,
                 std::shared_ptr<const capturio::CKeptRows> untouchedRows);
    void ReportFailure(long event);
    void StopThread();
    DWORD CopyImage(bool beforeCrop, BYTE* buffer, DWORD bufferSize);
    DWORD CopyImage(bool beforeCrop, std::vector<BYTE>& buffer);
    bool CanUseWidgets() const;
    void EnsureVideoWidget();
    BOOL RunDialog(int kind, QWidget* owner);

    WindowId m_owner = 0;
    UINT m_message = 0;
    std::vector<capturio::DeviceEntry> m_devices;
    int m_audioDevices = 0;
    int m_index = -1;
    std::string m_cameraName;
    std::unique_ptr<capturio::CVideoSource> m_source;
    std::vector<SIZE> m_sizes;

    SIZE m_captureSize{320, 240};
    SIZE m_displaySize{320, 240};
    double m_frameRate = 30.0;
    bool m_digitalZoom = false;
    bool m_built = false;
    bool m_running = false;
    CAPPARAM m_param;
    capturio::AudioFormat m_audioFormat;
    std::unique_ptr<capturio::CAviRecorder> m_recorder;
    std::chrono::steady_clock::time_point m_recordStart;

    // Capture thread and its frames.
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_event{0};
    std::atomic<bool> m_lost{false};
    std::shared_ptr<capturio::CFramePool> m_pool;

    // Callback and hook; held while they run, so that replacing them waits for a call in progress.
    std::recursive_mutex m_callbackLock;
    IFrameCallback* m_callback = nullptr;
    IZoomHook* m_hook = nullptr;

    // The current image, as grabs see it, and the same picture before the hook and the callback
    // changed it: a copy made before the zoom hook ran, else the rows the callback drew into as they
    // were (each null while nothing changed the picture).
    mutable std::mutex m_imageLock;
    capturio::FramePtr m_current;
    capturio::FramePtr m_beforeCrop;
    std::shared_ptr<const capturio::CKeptRows> m_untouchedRows;

    // Preview widgets (GUI thread only).
    std::shared_ptr<capturio::CFrameSlot> m_slot;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_ownWindow;
    QPointer<capturio::CVideoWidget> m_video;
    int m_videoX = 0, m_videoY = 0, m_videoWidth = 0, m_videoHeight = 0;
    bool m_videoShown = true;
};
