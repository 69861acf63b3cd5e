#pragma once
// CGuardTourFeature: the guard tour. It owns the tour (its positions and steps), the viewpoint
// thread that paces it and the stillness polls that end a dwell while tracking runs. The thread's
// steps and tracking switches are queued to the GUI thread (CViewpointWindow), where every method
// here runs. Stop, which the window's Shutdown calls where the viewpoint thread always stopped, ends
// the thread within its bound (then lets it go); the destructor checks that it ran, and the thread's
// own destructor waits for its end.

#include "camera/ViewpointWindow.h"
#include "head/GuardTour.h"
#include "head/ViewpointThread.h"
#include "platform/WinTypes.h"

#include <QObject>

#include <functional>

class CKeptTimers;
class CPTZCrossbar;
class CScheduleGates;
class CWindowSettings;
class IFrameSource;

class CGuardTourFeature {
public:
    // What the tour asks of the window it runs in, each at the time of use.
    struct Window {
        // Tracking runs now; the tracking mode bits ("Tracking\TrackingMode").
        std::function<bool()> isTracking;
        std::function<DWORD()> trackingMode;
        // Tracking on or off through the features in force (tests replace them).
        std::function<void(int on)> enableTracking;
        // The dwell's time-out armed again through the head features in force (tests replace them).
        std::function<void()> armTimeout;
        // The head to its home; the tracker started again at the frame's centre.
        std::function<void()> goHome;
        std::function<void()> restartTracker;
    };
    // Stop waits this many 100 ms polls for the viewpoint thread, then lets it go.
    static constexpr int kStopPolls = 50;

    // zoom: the zoom manager (null: none), which outlives the tour.
    CGuardTourFeature(const CWindowSettings& settings, CKeptTimers& timers, const CScheduleGates& gates,
                      IFrameSource& frames, CPTZCrossbar* zoom, Window window);
    ~CGuardTourFeature();
    CGuardTourFeature(const CGuardTourFeature&) = delete;
    CGuardTourFeature& operator=(const CGuardTourFeature&) = delete;

    // Starts the viewpoint thread, paused.
    void Start();
    // Stops the viewpoint thread within kStopPolls polls, else lets it go. Later calls do nothing.
    void Stop();

    // The preset table filled from its fixed grid of positions, at creation.
    void BuildPresetGrid();
    // The stored tour applied (off: its time-out stops).
    void LoadGuardTour();
    // One tick of the viewpoint thread, run on the GUI thread.
    void GuardTourStep();
    // The dwell's time-out (TRACKINGTIMEOUT_TIMER): a tenth of it while tracking, which pauses the
    // tour; none while the tour is off.
    void ArmGuardTourTimeout();
    // The dwell's end: the tour goes on, or while tracking only after the head and subject kept still
    // for ten polls in a row (or the video went); without a tour the head goes home.
    void ResumeGuardTour();

    CGuardTour& Tour() { return m_guardTour; }
    CViewpointThread& ViewpointThread() { return m_viewpointThread; }

private:
    friend class CViewpointWindow;

    void ResetZoomIfAsked(DWORD homeWithTimeout);

    const CWindowSettings& m_settings;
    CKeptTimers& m_timers;
    const CScheduleGates& m_gates;
    IFrameSource& m_frames;
    CPTZCrossbar* const m_zoom;
    const Window m_window;

    // The context of the calls the viewpoint thread queues: those still queued when it goes are
    // dropped. Declared before the thread, which it outlives.
    QObject m_queueContext;
    // m_viewpointWindow precedes the tour and the thread, which are built on it.
    CViewpointWindow m_viewpointWindow{*this};
    CGuardTour m_guardTour{m_viewpointWindow};
    CViewpointThread m_viewpointThread{m_viewpointWindow};
    // The stillness polls of the tour's dwell while tracking runs.
    int m_stillPolls = 0;
    int m_stillHead[2] = {};
    int m_stillSubject[2] = {};
    bool m_stopped = false;
};
