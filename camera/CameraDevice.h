#pragma once
// CCameraDevice: the camera of the main window. It owns the capture object, the frame lock, the
// tracker's frame callback, the size list, the state of the opening (chosen, initialised, missing,
// open) and the size the camera delivers, and the capture object as the zoom manager drives it
// (CCapvidZoomCapture). It is the frames' source of every other part (IFrameSource).
//
// Threads: the GUI thread opens, closes and resizes the capture, holding the frame lock only while it
// makes the capture object, rebuilds its preview or ends it: never across the dialogs and boxes of an
// opening, the start-up after it or a message to the cell. Frames are read from any thread (the
// motion capture thread, the stillness thread, the alarm senders, the HTTP handlers): a read holds
// the lock only while it takes the capture object's current picture, which nobody changes once
// published (docs/camera-window.md, "Frame lock"). Whether there is video and the size the camera
// delivers are atomics, asked without the lock. The capture object's own thread calls the frame
// callback and the digital zoom's hook, both members here, declared before the capture object so
// that it goes first. The device has no thread of its own; it must outlive every thread that reads
// from it, so the window builds it first among its parts and destroys it after them.
//
// What the camera asks of the windows it shows in (placing the picture, the redraws of a size
// change, full screen, the messages of the display window) goes through the Window callbacks, each
// at the time of use, without the frame lock. Stop, which the window's Shutdown calls where the
// camera always closed, closes the capture under the frame lock; the destructor checks that it ran.

#include "camera/CapvidZoomCapture.h"
#include "camera/FrameAccess.h"
#include "camera/FrameSource.h"
#include "camera/VideoSize.h"
#include "outside/capturio/Capvid.h"
#include "platform/WinTypes.h"

#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CWindowSettings;
class QWidget;

class CCameraDevice final : public IFrameSource {
public:
    // What the camera asks of the window it shows in, each at the time of use (GUI thread).
    struct Window {
        // The window the capture library posts its notices to (CAPVID_MEM_ERROR).
        std::function<HWND()> noticeWindow;
        // The capture object changed (null: closed): the surveillance thread's.
        std::function<void(CCapvid*)> captureChanged;
        // The zoom providers of the camera just opened (index in the capture object's list).
        std::function<void(int index)> addCameraZooms;
        // The display window: its zoom back to 1 before the first size, shown once the camera opened.
        std::function<void()> resetDisplayZoom;
        std::function<void()> showDisplay;
        // The display window's widget (null before it exists), where the preview is centred.
        std::function<QWidget*()> displayWindow;
        // The full-screen window while full screen holds the picture, else null.
        std::function<QWidget*()> fullScreenWindow;
        // A size change: the display window fits the digital zoom to the new frame (automatic zoom
        // only); the picture was placed at w x h (the video window's corner); the zoom goes home
        // (without automatic zoom); the cell learns whether the zoom may be used.
        std::function<void()> fitZoomToDisplay;
        std::function<void(int w, int h)> picturePlaced;
        std::function<void()> resetZoom;
        std::function<void()> zoomUsableChanged;
        // The frame size changed while the camera is open: the window repaints, the tracker learns
        // the new size.
        std::function<void()> repaint;
        std::function<void(int w, int h)> frameSizeChanged;
        // StartVideo's steps that are the window's: the camera closed (keep: the configured device
        // stays), the camera icon (1 none, 2 camera), tracking as its mode wants it, the video routed
        // into the video window and shown.
        std::function<void(bool keep)> closeCamera;
        std::function<void(int which)> showCameraIcon;
        std::function<void()> syncTracking;
        std::function<void()> showVideo;
        // OpenCamera's: tracking forgets the last camera; the start-up runs again.
        std::function<void()> forgetTracking;
        std::function<void()> startup;
        // The video came (the motion capture thread may sleep long without it).
        std::function<void()> videoCame;
        // The device was lost (after the camera closed, keeping its device): the restart timer, the
        // video window hidden, "Video Device Lost" shown.
        std::function<void()> deviceLost;
    };

    // instanceName: the camera's name, which the capture object is given.
    CCameraDevice(const CWindowSettings& settings, std::string instanceName, Window window);
    ~CCameraDevice();
    CCameraDevice(const CCameraDevice&) = delete;
    CCameraDevice& operator=(const CCameraDevice&) = delete;

    // Closes the capture under the frame lock (within its bound; a lock not taken leaves the capture
    // to the destructor, after every reading thread ended). Later calls do nothing.
    void Stop();

    // --- opening and closing
    // 0 ok, 1 the device cannot be used, 2 none selected, 3 none at all, else SetVideoSize's code.
    int InitVidCap();
    int StartVideo(int unused = 0);
    int OpenCamera();
    // The capture object goes, under the frame lock; false (the object stays) when the lock was not
    // had within its bound.
    bool CloseCapture();
    // The camera closes, its video no longer ready; false as CloseCapture.
    bool CloseVideo();
    // The configured device is forgotten ("No Camera Selected"): nothing opens until one is chosen.
    void ForgetDevice();
    // Before a reopen: a camera is chosen again and the old capture goes; false as CloseCapture.
    bool PrepareReopen();
    // After a reopen: the QuickCam's fix-up and the camera's state; whether the video initialised.
    bool FinishReopen();
    // The start-up's dialog found no camera and the user goes on without one.
    void SetNoCameraChosen() { m_noCameraChosen = 1; }
    // CAPVID_MEM_ERROR: the capture library lost the device.
    LRESULT OnCapvidMemError(WPARAM wParam, LPARAM lParam);
    // A newly chosen QuickCam's fix-up ("VideoDriver\Update"), at every opening of the camera.
    void SetUpNewQuickCam();

    // --- sizes
    // Index into the size list, -1 keeps the current size. 0 ok, 1 failed.
    int SetVideoSize(int index);
    int FindVideoSize(int displayWidth, int displayHeight) const;
    BOOL GetSupportedSizes();
    LRESULT OnCapWndSizeChanged(int width, int height);
    const std::vector<CVideoSize>& GetVideoSizes() const { return m_sizes; }
    // The last size OnCapWndSizeChanged saw (GUI thread).
    int LastWidth() const { return m_lastWidth; }
    int LastHeight() const { return m_lastHeight; }

    // --- state
    BOOL IsVideoMissing() const { return m_videoMissing; }
    // 0 open, 2 closed.
    int GetCameraState() const { return m_cameraState; }
    bool IsVideoInitialised() const { return m_videoInitialised != 0; }
    int AudioDeviceCount() const { return m_audioDevices; }
    // Where the preview sits in the display window at the last size of the open camera.
    QRect VideoRect() const { return m_videoRect; }
    // The capture object as the zoom manager reads and drives it.
    CCapvidZoomCapture& ZoomCapture() { return m_zoomCapture; }

    // --- camera properties
    BOOL HasCameraProps();
    // 1 when a camera family was served.
    BOOL SetFullAuto(BYTE on);
    int GetCameraFrameRate();
    void GetCameraAutoFlags(int& vertical, int& horizontal);
    void SetDefaultFrameRate();
    void SFCSetFrameRate(int framesPerSecond);
    int SFCGetFrameRate() { return GetCameraFrameRate(); }

    // --- IFrameSource
    BOOL LockFrameAccess() override { return m_frame.Lock(); }
    void UnlockFrameAccess() override { m_frame.Unlock(); }
    // Holds the frame lock only while it takes the capture object's current picture.
    CameraFrame CurrentFrame(bool pauseCallback = false) override;
    bool IsGrabbing() const override { return m_frame.IsGrabbing(); }
    CCapvid* GetCapvid() const override { return m_capvid.get(); }
    void RestoreFrameCallback() override {
        if (m_capvid)
            m_capvid->RegisterCallBack(&m_frameCallback);
    }
    // Kept in an atomic at the GUI thread's every change of the capture object or the opening, since
    // the motion capture thread asks too.
    BOOL IsVideoReady() const override { return m_videoReady.load() ? TRUE : FALSE; }
    int DisplayWidth() const override { return m_displayWidth; }
    int DisplayHeight() const override { return m_displayHeight; }

private:
    // The frame handed to the tracker while tracking runs (on the capture object's thread).
    class CFrameCallback : public CCapvid::IFrameCallback {
    public:
        void OnFrame(BYTE* frame, int width, int height) override;
        // Keeps only the rows the tracker draws into (its overlay and gauge).
        void OnDrawFrame(BYTE* frame, int width, int height, capturio::CKeptRows& untouched) override;
    };

    void NoteVideoReady();

    const CWindowSettings& m_settings;
    const std::string m_instanceName;
    const Window m_window;

    CFrameAccess m_frame;
    // Called by the capture object's thread: declared before it, so they outlive it.
    CFrameCallback m_frameCallback;
    CCapvidZoomCapture m_zoomCapture{*this};
    // Made and ended by the GUI thread under the frame lock, which frame reads of other threads take.
    std::unique_ptr<CCapvid> m_capvid;
    std::vector<CVideoSize> m_sizes;
    int m_videoInitialised = 0;
    std::atomic<bool> m_videoReady{false};
    int m_cameraState = 2;
    int m_noCameraChosen = 0;
    BOOL m_videoMissing = TRUE;
    int m_audioDevices = 0;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    QRect m_videoRect{0, 0, 352, 288};
    // The size of the frames the camera delivers now; read by the tracker, the remote head and the
    // mouse handlers.
    std::atomic<int> m_displayWidth{0};
    std::atomic<int> m_displayHeight{0};
    bool m_stopped = false;
};
