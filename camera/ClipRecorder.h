#pragma once
// CClipRecorder: the snapshot (the numbered JPEG, with the frame on the clipboard), the A/V clip that
// the preview writes to a file until its time limit or a stop, with its recording window and its
// sound format dialog, and the screenshot block other programs of the user read frames from. It is
// the recording window's owner (IRecordingOwner): a stop there sets the clip's end.
//
// GUI thread only (the recording window's size updates are the window's own). Stop, which the main
// window's Shutdown calls where a clip under way always ended, ends the clip; the destructor checks
// that it ran.

#include "camera/FrameSource.h"
#include "camera/ScreenShotTaker.h"
#include "platform/WinTypes.h"
#include "recording/RecordingOwner.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CKeptTimers;
class CRecDlg;
class CWindowSettings;
class IMainWindowFeatures;
class QWidget;

// Creates the folder with every missing folder above it, level by level; TRUE when it is a folder
// afterwards.
BOOL CreateDirectoryPath(const std::string& path);

// A snapshot's file: the frame (bottom-up BGR rows, changed in place) as an upright colour JPEG of
// quality 75.
BOOL WriteSnapshotJpeg(const std::string& path, std::vector<BYTE>& frame, int width, int height);

class CClipRecorder final : public IRecordingOwner {
public:
    // What the clips ask of the camera window, by its own operations.
    struct Window {
        // The features in force: the clip's end and the recording window's close go through them, so
        // a test's recorder sees them.
        std::function<IMainWindowFeatures&()> features;
        // The widget the dialogs and the recording window are shown over.
        std::function<QWidget*()> dialogParent;
        // The main window's id (the screenshot block's owner).
        std::function<HWND()> windowId;
        // Code 17 to the cell: whether a zoom is usable after the preview was built again.
        std::function<void()> sendEnableZoom;
        // The capture's frame rate (SFCSetFrameRate).
        std::function<void(int)> setFrameRate;
        // The capture library renders into the video window again.
        std::function<void()> routeVideoIntoWindow;
    };

    // frames: the camera's capture object, its frame lock (the preview's rebuilds) and its frames;
    // timers: the clip's time limit.
    CClipRecorder(const CWindowSettings& settings, IFrameSource& frames, CKeptTimers& timers, Window window);
    ~CClipRecorder() override;
    CClipRecorder(const CClipRecorder&) = delete;
    CClipRecorder& operator=(const CClipRecorder&) = delete;

    // A clip under way ends as a stop ends it (the preview without the file, the report). Once only
    // matters; later calls do nothing.
    void Stop();

    // The snapshot: "<Capture\Snapshots\Directory>/NNNN.jpg" from "Capture\Snapshots\CapturedFrames"
    // (kept at once), the frame upright on the clipboard, the shutter sound. Always 0.
    LRESULT OnCapAFrameBtnClicked();
    // The clip: the set-up dialog, then the preview rebuilt to write the file (with sound when asked
    // and there is a device), the recording window and the time limit. Always 0.
    LRESULT OnCapVideoBtnClicked();
    // The sound format dialog. Always 0.
    LRESULT OnVolumeBtnClicked();
    LRESULT OnCaptureStart();
    // The preview again, without a clip's file: code 17 to the cell, then the rebuild under the frame
    // lock. False without a capture object or when the lock was not had within its bound.
    bool RebuildPlainPreview();
    // Ends the clip now: the plain preview, the time limit's stop, the report.
    void StopAVCapture();
    void CloseRecordingDialog();
    // The clip ended: the report box. Always 0.
    LRESULT OnCaptureFinished();
    CRecDlg* RecordingWindow() const;
    BOOL IsCapturing() const { return m_capturing; }

    // The clip ends at the first 100 ms tick at or after endTime (seconds since 1970, of the
    // installed clock).
    void StartCaptureTimeLimit(std::int64_t endTime);
    // The time limit's tick: at or after the clip's end, once, the recording window closes, the
    // timer stops, the plain preview comes back and the clip is reported.
    void TickCaptureTimeLimit();
    std::int64_t CaptureEndTime() const { return m_captureEndTime; }
    void SetCaptureEndTime(std::int64_t endTime) override { m_captureEndTime = endTime; }

    // WM_SCREENSHOT_TAKER: 0 opens the block, 2 writes the frame into it, 1 closes it.
    LRESULT OnScreenShotTaker(WPARAM command);
    const CScreenShotTaker& ScreenShotBlock() const { return m_screenShot; }

private:
    const CWindowSettings& m_settings;
    IFrameSource& m_frames;
    // The snapshot's and the screenshot block's frames.
    CFrameReader m_reader;
    CKeptTimers& m_timers;
    const Window m_window;

    BOOL m_capturing = FALSE;
    QPointer<CRecDlg> m_recDlg;
    // When the clip ends (seconds since 1970).
    std::int64_t m_captureEndTime = 0;
    CScreenShotTaker m_screenShot;
    BOOL m_screenShotReady = FALSE;
    bool m_stopped = false;
};
