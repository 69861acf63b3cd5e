#pragma once
// CVideoWindows: the camera's windows on the screen. The display window (CLumivueWnd), which the
// panel's cell shows inside itself; the video window inside it (CWDMVideo), into which the capture
// library renders and whose mouse notices go to the main window; and, while full screen is on, the
// window that covers the screen and takes the video (CWndFullscreen), with the size to come back to.
//
// GUI thread only; nothing to stop (no thread, no timer of its own): the windows go with the object,
// the full-screen window first and the display window (with the video window inside it) last.

#include "camera/LumivueWnd.h"
#include "platform/WinTypes.h"

#include <QPointer>

#include <functional>
#include <memory>

class CWDMVideo;
class CWindowSettings;
class CWndFullscreen;
class IFrameSource;
class QIcon;
class QWidget;

class CVideoWindows final : public IDisplayOwner {
public:
    // What the windows ask of the camera window, by its own operations.
    struct Window {
        // The main window's id: the video window's notices and a close of the display window go there.
        std::function<HWND()> windowId;
        // No video: the display window paints its message instead.
        std::function<bool()> videoMissing;
        // The size list's index of a display size (-1: none), and a size change (0 ok).
        std::function<int(int, int)> findVideoSize;
        std::function<int(int)> setVideoSize;
        // The preview's new size: the video window is placed and the tracker told (OnCapWndSizeChanged).
        std::function<void(int, int)> capWndSizeChanged;
        // Code 18 to the cell, carrying the flag as it stands (SendFullScreenStatusToParent).
        std::function<void()> sendFullScreenStatus;
        // The main window's own icon, which the camera icon replaces too.
        std::function<void(const QIcon&)> showMainIcon;
    };

    // frames: the camera's capture object and whether there is video.
    CVideoWindows(const CWindowSettings& settings, IFrameSource& frames, Window window);
    ~CVideoWindows();
    CVideoWindows(const CVideoWindows&) = delete;
    CVideoWindows& operator=(const CVideoWindows&) = delete;

    // Creates the display window (hidden, 352 x 288) with its window system id in the window table,
    // so the cell can take it in. Once, at the creation of the main window.
    CLumivueWnd& CreateDisplay();

    // Full screen on or off; 0 (nothing changes) without video. On: a size below
    // "VideoDriver\MinFullScreenResolution{X,Y}" is raised to it (the size before is kept), the
    // full-screen window takes the video, the cursor goes, "VideoDriver\FullScreen" is 1 and the cell
    // hears code 18. Off: the video goes back into the video window, at the size before.
    int ToggleFullScreen();
    BOOL IsFullScreen() const { return m_fullScreen; }

    CLumivueWnd* GetDisplayWindow() const { return m_display.get(); }
    CWDMVideo* GetVideoWindow() const;
    CWndFullscreen* GetFullScreenWindow() const { return m_fullScreenWnd.get(); }
    // The display window's widget, for dialogs owned by it (null before the creation).
    QWidget* DisplayWidget() const;

    // The video window inside the display window, made once there is a display window.
    void EnsureVideoWindow();
    // The capture library renders into the video window again (after a clip, a reopen), at the
    // preview's size; the library's own window, now empty, goes.
    void RouteVideoIntoWindow();
    // 1 shows the no-camera icon, 2 the camera icon, on the main window and the display window.
    int ShowCameraIcon(int which);
    // Code 0 from the cell: the display window shows in the cell again (with video only).
    void PutDisplayIntoParent();

    // IDisplayOwner: what the display window reads.
    CCapvid* DisplayCapture() const override;
    bool AutomaticZoomOn() const override;
    bool IsVideoMissing() const override;
    HWND CloseTarget() const override;

private:
    const CWindowSettings& m_settings;
    IFrameSource& m_frames;
    const Window m_window;

    // The order is the order of their end: the full-screen window goes first, the display window
    // (which holds the video window) last.
    std::unique_ptr<CLumivueWnd> m_display;
    QPointer<CWDMVideo> m_video;
    std::unique_ptr<CWndFullscreen> m_fullScreenWnd;
    BOOL m_fullScreen = FALSE;
    // The size list's index to come back to when full screen ends, -1 to keep the size.
    int m_restoreSizeIndex = -1;
};
