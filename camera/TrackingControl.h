#pragma once
// CTrackingControl: tracking and the head's control from the camera window. Tracking on and off
// (the head job and its manager, the tracker, the frame callback, the camera's automatic mode),
// clicks and drags on the video (the fixation's pause, click-to-move, the head dragged by the
// mouse, the motion threshold's gauge and its hint dialog), the look and home moves with the arrow
// keys' steps, the tracking speed and box, the head settings to and from the engine, the head
// service's status, the motion detection's time window, and the head features in force (the window,
// or a test's recorder).
//
// GUI thread only, except IsTracking and GetTrackingMode (ITrackingState), which the motion
// capture's thread and its detector tick read: the tracking flag is atomic, the mode a settings read.
// It starts no thread; Stop, which the window's destructor calls where the head job always left,
// lets the head job leave its manager and then the manager go. The destructor checks that it ran.

#include "camera/TrackingState.h"
#include "platform/WinTypes.h"

#include <QPoint>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CKeptTimers;
class CMotionThresholdSettingEnableDlg;
class CScheduleGates;
class CTiltrax;
class CWDMVideo;
class CWindowSettings;
class HeadJob;
class IFrameSource;
class IHeadFeatures;
class IMainWindowFeatures;
class JobManager;
class QKeyEvent;
class QWidget;

class CTrackingControl final : public ITrackingState {
public:
    // What tracking asks of the window it runs in, each at the time of use.
    struct Window {
        // The features in force (the window, or a test's recorder).
        std::function<IMainWindowFeatures&()> features;
        // The window's icon for tracking on or off.
        std::function<void(bool tracking)> showTrackingIcon;
        // The motion capture's flag cleared as tracking starts (published then) or stops.
        std::function<void(bool publish)> clearMotionSeen;
        // The video window (null before it exists), the display window the hint dialog is shown over,
        // the window's id (messages go there), full screen.
        std::function<CWDMVideo*()> videoWindow;
        std::function<QWidget*()> displayWindow;
        std::function<HWND()> windowId;
        std::function<bool()> isFullScreen;
        std::function<void()> toggleFullScreen;
        // The window shown again (the second restore click on the video).
        std::function<void()> restoreWindow;
        // Asks the cell whether the user may go on (the window's rights request).
        std::function<bool()> requestRights;
        // The guard tour's viewpoint thread paused: always, or only while it runs.
        std::function<void(bool onlyRunning)> pauseTour;
        // Backspace's replay of the last seconds.
        std::function<void()> replayLastSeconds;
        // The size of the frames the camera gives now, and whether it is open and delivering.
        std::function<QSize()> frameSize;
        std::function<bool()> cameraOpen;
    };

    // headFeatures: the window's own (SetHeadFeatures(nullptr) gives them back); head: the head
    // service client (null: none), which outlives tracking.
    CTrackingControl(const CWindowSettings& settings, const CScheduleGates& gates, CKeptTimers& timers,
                     IFrameSource& frames, IHeadFeatures& headFeatures, CTiltrax* head, Window window);
    ~CTrackingControl();
    CTrackingControl(const CTrackingControl&) = delete;
    CTrackingControl& operator=(const CTrackingControl&) = delete;

    // The head job leaves its manager, then the manager goes. Later calls do nothing.
    void Stop();

    // ITrackingState.
    BOOL IsTracking() const override { return m_tracking.load() ? TRUE : FALSE; }
    DWORD GetTrackingMode() const override;

    // Tracking on or off; nothing without video or when it already is. Returns 1.
    int EnableTracking(int on);
    // The camera reopens: tracking is off without its stop steps (the tracker starts afresh).
    void ForgetTracking() { m_tracking = FALSE; }
    // The job manager exists (made when none is current) and the head job with it; the head job
    // started when both are there.
    void EnsureHeadJob();
    void StartHeadJob();

    LRESULT OnTrackMouseDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnTrackMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnVideoMouseEvent(WPARAM wParam, LPARAM lParam);
    void LoadHeadSettings();
    void SaveHeadSettings();
    static void HsvToRgb(std::int16_t hue, BYTE saturation, BYTE value, BYTE* red, BYTE* green, BYTE* blue);
    LRESULT OnHeadStatus(WPARAM wParam, LPARAM lParam);
    LRESULT OnLookLeft(WPARAM mode);
    LRESULT OnLookRite(WPARAM mode);
    LRESULT OnLookUp(WPARAM mode);
    LRESULT OnLookDown(WPARAM mode);
    LRESULT GoHome();
    LRESULT OnTrackBox();
    LRESULT OnTrackSlow();
    LRESULT OnTrackFast();
    LRESULT OnCloseMtsed();
    void KeepMotionThresholdDialog(CMotionThresholdSettingEnableDlg* dialog);
    CMotionThresholdSettingEnableDlg* MotionThresholdDialog() const;
    BOOL PreTranslateMessage(UINT message, WPARAM virtualKey, bool control, bool shift);
    // The virtual-key code of a key PreTranslateMessage takes, else the key's own code.
    static WPARAM VirtualKeyOf(const QKeyEvent& event);
    // The motion detection's time window: tracking restarted when the schedule opens it (with the
    // tracking bit), stopped when it closes (through the features in force). Armed at start-up from
    // the mode.
    void TickMotionTimeWindow();
    void ArmMotionTimeWindow(DWORD mode);
    // A click on the video paused the fixation.
    bool IsClickPaused() const { return m_clickPaused; }
    // The frame size the head engine and the tracker count pixels in.
    static void SetTrackingFrameSize(int width, int height);

    IHeadFeatures& HeadFeatures() { return *m_headFeatures; }
    // Tests put a recorder in the window's place; null gives the window's own back.
    void SetHeadFeatures(IHeadFeatures* features) {
        m_headFeatures = features ? features : &m_ownHeadFeatures;
    }

private:
    void LookMove(int dx, int dy);
    int LookOffset(WPARAM mode, bool pan, int keyStep) const;
    void ChangeTrackingGains(float delta);
    IMainWindowFeatures& Features() { return m_window.features(); }

    const CWindowSettings& m_settings;
    const CScheduleGates& m_gates;
    CKeptTimers& m_timers;
    IFrameSource& m_frames;
    CTiltrax* const m_head;
    IHeadFeatures& m_ownHeadFeatures;
    const Window m_window;

    // Switched on the GUI thread, read by the motion capture tick.
    std::atomic<BOOL> m_tracking{FALSE};
    // Declared before the head job, which leaves it first.
    std::unique_ptr<JobManager> m_ownJobManager;
    std::unique_ptr<HeadJob> m_headJob;
    IHeadFeatures* m_headFeatures;
    // Arrow-key steps: up, down, left, right; -1 after another key.
    int m_lookKeySteps[4] = {-1, -1, -1, -1};
    WPARAM m_lastKey = 0;
    bool m_lastKeyControl = false;
    bool m_lastKeyKnown = false;
    // Parented to the display window, which may go first.
    QPointer<CMotionThresholdSettingEnableDlg> m_motionThresholdDlg;
    // The first restore click on the video is remembered; the second shows the window.
    bool m_restoreFlag = false;
    // Where the last drag or click was (screen point).
    QPoint m_savedPoint;
    int m_motionTimeWindowStopped = 1;
    // A click on the video stopped the fixation; the next click or a click-to-move clears it.
    bool m_clickPaused = false;
    // The threshold hint dialog is being opened: the rights request lets other drag points in
    // meanwhile.
    bool m_openingThresholdDialog = false;
    bool m_stopped = false;
};
