/*
 * Drives the guard tour on the GUI thread. The viewpoint thread starts paused. ResumeGuardTour
 * sends it on. GuardTourStep, which runs once per tick, either walks the test entries or moves the
 * head by the tour's next offset. When NextStep reports a non-zero result, the thread pauses and
 * the dwell's time-out is armed through the window. While tracking runs, ResumeGuardTour counts
 * still polls of head and subject and ends the dwell only after enough of them in a row.
 * ArmGuardTourTimeout and ResumeGuardTour share TRACKINGTIMEOUT_TIMER, which each of them stops
 * before acting.
 */
#include "camera/GuardTourFeature.h"

#include "camera/CommandLine.h"
#include "camera/FrameSource.h"
#include "camera/KeptTimers.h"
#include "camera/ScheduleGates.h"
#include "camera/WindowSettings.h"
#include "common/Precondition.h"
#include "head/HeadEngine.h"
#include "head/PTZCrossbar.h"
#include "head/PresetTable.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"
#include "remote/RemoteHeadCommandWindow.h"

#include <cstdlib>

namespace {

// A poll is still when the head and the subject each moved less than this (both axes summed).
constexpr int kStillPixels = 10;
// Still polls in a row after which the dwell ends.
constexpr int kStillPollsNeeded = 10;

} // namespace

CGuardTourFeature::CGuardTourFeature(const CWindowSettings& settings, CKeptTimers& timers,
                                     const CScheduleGates& gates, IFrameSource& frames, CPTZCrossbar* zoom,
                                     Window window)
    : m_settings(settings), m_timers(timers), m_gates(gates), m_frames(frames), m_zoom(zoom),
      m_window(std::move(window)) {}

CGuardTourFeature::~CGuardTourFeature() {
    // Stop must have run by now; the thread must not go while it may still queue calls.
    CORVANTA_PRECONDITION(m_stopped, "the guard tour's viewpoint thread was stopped before it went");
}

void CGuardTourFeature::Start() {
    m_viewpointThread.Start();
    // The thread is paused at once, so no step runs until something posts a continue.
    m_viewpointThread.PostPause();
}

void CGuardTourFeature::Stop() {
    if (m_stopped)
        return;
    // The flag is set first, so a second Stop returns at once even if this one kills the thread.
    m_stopped = true;
    DWORD code = 0;
    // The thread is killed only when it failed to stop within kStopPolls polls and is still alive;
    // a thread that ended on its own is left as it is.
    if (!m_viewpointThread.Stop(code, kStopPolls) && m_viewpointThread.IsAlive())
        m_viewpointThread.Kill(0, FALSE);
}

void CGuardTourFeature::ResetZoomIfAsked(DWORD homeWithTimeout) {
    // Zero means the zoom stays where it is; with no zoom manager, nothing is reset either.
    if (homeWithTimeout == 0)
        return;
    if (m_zoom)
        m_zoom->ResetZoom();
}

void CGuardTourFeature::BuildPresetGrid() {
    PresetTable::Fill();
}

void CGuardTourFeature::LoadGuardTour() {
    // With the tour off, only its time-out is stopped; the tour and the thread are left untouched.
    if (m_settings.GetDWord(kTourEnable) == 0) {
        m_timers.StopKeptTimer("TRACKINGTIMEOUT_TIMER");
        return;
    }
    // Only a viewpoint tour loads its positions and speed; any other type just keeps the thread
    // paused.
    if (m_settings.GetString(kTourType) == "viewpoint") {
        m_guardTour.Parse(m_settings.GetString(kTourPositions));
        m_guardTour.SetSpeed(std::to_string(m_settings.GetDWord(kTourSpeed)));
    } else {
        m_viewpointThread.PostPause();
    }
    m_window.armTimeout();
}

void CGuardTourFeature::GuardTourStep() {
    int width = 0, height = 0;
    float degreesX = 0, degreesY = 0;
    m_viewpointWindow.GetView(width, height, degreesX, degreesY);
    // In test mode each tick advances one entry and moves the head straight to that preset. Once
    // the index reaches the count, the thread pauses and the saved tour is loaded again, or the
    // tour is cleared.
    if (m_guardTour.IsTestMode()) {
        m_guardTour.SetCurrentEntry(m_guardTour.GetCurrentEntry() + 1);
        const int current = m_guardTour.GetCurrentEntry();
        if (current < m_guardTour.GetCount()) {
            int pan = 0, tilt = 0;
            PresetTable::Get(m_guardTour.GetEntry(current), pan, tilt);
            // The preset's degrees become pixels through the frame size and the field of view read
            // above.
            const int y = CGuardTour::DegreesToPixels(static_cast<float>(tilt), height, degreesY);
            const int x = CGuardTour::DegreesToPixels(static_cast<float>(pan), width, degreesX);
            ::HeadMoveTo(0, y, x, y, 0);
            return;
        }
        m_viewpointThread.PostPause();
        if (m_guardTour.HasSavedTour()) {
            m_guardTour.Reset(0);
            m_guardTour.Parse(m_settings.GetString(kTourPositions));
        } else {
            m_guardTour.Reset(0);
        }
        return;
    }
    int dx = 0, dy = 0;
    // A non-zero result ends the step: the thread pauses and the dwell's time-out is armed again.
    if (m_guardTour.NextStep(dx, dy) != 0) {
        m_viewpointThread.PostPause();
        m_window.armTimeout();
        return;
    }
    // The head moves only for a non-zero offset and while the stillness-capture gate is open.
    if ((dx != 0 || dy != 0) && m_gates.Get(CScheduleGates::kStillnessCapture) != 0)
        ::HeadMoveBy(0, dy, dx, dy, 0);
}

void CGuardTourFeature::ArmGuardTourTimeout() {
    const DWORD seconds = m_settings.GetDWord(kTourTimeout);
    const bool enabled = m_settings.GetDWord(kTourEnable) != 0;
    m_timers.StopKeptTimer("TRACKINGTIMEOUT_TIMER");
    // Without video, only an enabled viewpoint tour gets its time-out.
    if (!m_frames.IsVideoReady()) {
        if (m_settings.GetString(kTourType) == "viewpoint" && enabled)
            m_timers.StartKeptTimer("TRACKINGTIMEOUT_TIMER", seconds * 1000);
        return;
    }
    if (m_window.isTracking() && enabled) {
        // For example, a 30 s time-out waits 30000 ms, but only 3000 ms while tracking.
        m_timers.StartKeptTimer("TRACKINGTIMEOUT_TIMER", seconds * 1000 / 10);
        m_viewpointThread.PostPause();
        return;
    }
    if (enabled)
        m_timers.StartKeptTimer("TRACKINGTIMEOUT_TIMER", seconds * 1000);
}

void CGuardTourFeature::ResumeGuardTour() {
    const bool viewpoint = m_settings.GetString(kTourType) == "viewpoint";
    // A tour can resume only with entries, the viewpoint type and test mode off.
    const bool tour = m_guardTour.GetCount() > 0 && viewpoint && !m_guardTour.IsTestMode();
    const DWORD homeWithTimeout = m_settings.GetDWord(kHomeWithTimeout);
    if (!m_window.isTracking()) {
        if (tour) {
            m_timers.StopKeptTimer("TRACKINGTIMEOUT_TIMER");
            ResetZoomIfAsked(homeWithTimeout);
            m_viewpointThread.PostContinue();
        }
        return;
    }
    int headX = 0, headY = 0;
    m_viewpointWindow.HeadPositionPixels(headX, headY);
    TrackPoint centre{}, size{}, aux{}, topLeft{}, bottomRight{};
    int updateTime = 0, status = 0, colour = 0, camera = 0;
    {
        CTrackParameters parameters;
        camera = parameters->RIGHT_MONITOR_ID;
    }
    // The subject keeps its last position unless VisionTrack succeeds with a positive status.
    int subjectX = m_stillSubject[0], subjectY = m_stillSubject[1];
    if (VisionTrack(VisionDeviceHandle(), 1, centre, size, aux, updateTime, camera, status, topLeft,
                    bottomRight, colour) != 0 &&
        status > 0) {
        subjectX = centre.x;
        subjectY = centre.y;
    }
    // Movement is summed over both axes: a head going from (100,50) to (104,53) moved 4+3=7, still
    // under kStillPixels.
    const int headMoved = std::abs(headX - m_stillHead[0]) + std::abs(headY - m_stillHead[1]);
    const int subjectMoved = std::abs(subjectX - m_stillSubject[0]) + std::abs(subjectY - m_stillSubject[1]);
    if (headMoved < kStillPixels && subjectMoved < kStillPixels) {
        ++m_stillPolls;
        DebugTrace("{%d}", m_stillPolls);
    } else {
        m_stillPolls = 0;
    }
    m_stillHead[0] = headX;
    m_stillHead[1] = headY;
    m_stillSubject[0] = subjectX;
    m_stillSubject[1] = subjectY;
    // The dwell ends on the eleventh still poll in a row (count 11 > 10), or at once when the
    // video is gone.
    if (m_stillPolls <= kStillPollsNeeded && m_frames.IsVideoReady())
        return;
    m_stillPolls = 0;
    // With a viewpoint tour, the tour continues only outside test mode and with the gate open;
    // otherwise nothing happens until a later poll.
    if (m_guardTour.GetCount() > 0 && viewpoint) {
        if (!m_guardTour.IsTestMode() && m_gates.Get(CScheduleGates::kStillnessCapture) != 0) {
            m_timers.StopKeptTimer("TRACKINGTIMEOUT_TIMER");
            ResetZoomIfAsked(homeWithTimeout);
            m_viewpointThread.PostContinue();
        }
        return;
    }
    // Without a tour, the head goes home and tracking restarts from the frame's centre.
    m_window.goHome();
    ResetZoomIfAsked(homeWithTimeout);
    m_window.restartTracker();
}
