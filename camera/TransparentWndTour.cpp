// The guard tour of the main window: its settings, the tick the viewpoint thread has run here, the
// dwell's time-out (TRACKINGTIMEOUT_TIMER) and the stillness polls that end a dwell while tracking.
#include "camera/CommandLine.h"
#include "camera/OcelApp.h"
#include "camera/TransparentWnd.h"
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

void ResetZoomIfAsked(CTransparentWnd& window, DWORD homeWithTimeout) {
    if (homeWithTimeout == 0)
        return;
    COcelApp* app = CurrentApp();
    if (app && app->ZoomManager())
        app->ZoomManager()->ResetZoom();
}

} // namespace

void CTransparentWnd::BuildPresetGrid() {
    PresetTable::Fill();
}

void CTransparentWnd::LoadGuardTour() {
    if (GetDWord(kTourEnable) == 0) {
        StopKeptTimer("TRACKINGTIMEOUT_TIMER");
        return;
    }
    if (GetString(kTourType) == "viewpoint") {
        m_guardTour.Parse(GetString(kTourPositions));
        m_guardTour.SetSpeed(std::to_string(GetDWord(kTourSpeed)));
    } else {
        m_viewpointThread.PostPause();
    }
    HeadFeatures().ArmGuardTourTimeout();
}

void CTransparentWnd::GuardTourStep() {
    int width = 0, height = 0;
    float degreesX = 0, degreesY = 0;
    m_viewpointWindow.GetView(width, height, degreesX, degreesY);
    if (m_guardTour.IsTestMode()) {
        m_guardTour.SetCurrentEntry(m_guardTour.GetCurrentEntry() + 1);
        const int current = m_guardTour.GetCurrentEntry();
        if (current < m_guardTour.GetCount()) {
            int pan = 0, tilt = 0;
            PresetTable::Get(m_guardTour.GetEntry(current), pan, tilt);
            const int y = CGuardTour::DegreesToPixels(static_cast<float>(tilt), height, degreesY);
            const int x = CGuardTour::DegreesToPixels(static_cast<float>(pan), width, degreesX);
            ::HeadMoveTo(0, y, x, y, 0);
            return;
        }
        m_viewpointThread.PostPause();
        if (m_guardTour.HasSavedTour()) {
            m_guardTour.Reset(0);
            m_guardTour.Parse(GetString(kTourPositions));
        } else {
            m_guardTour.Reset(0);
        }
        return;
    }
    int dx = 0, dy = 0;
    if (m_guardTour.NextStep(dx, dy) != 0) {
        m_viewpointThread.PostPause();
        HeadFeatures().ArmGuardTourTimeout();
        return;
    }
    if ((dx != 0 || dy != 0) && m_gates.Get(CScheduleGates::kStillnessCapture) != 0)
        ::HeadMoveBy(0, dy, dx, dy, 0);
}

void CTransparentWnd::ArmGuardTourTimeout() {
    const DWORD seconds = GetDWord(kTourTimeout);
    const bool enabled = GetDWord(kTourEnable) != 0;
    StopKeptTimer("TRACKINGTIMEOUT_TIMER");
    if (!IsVideoReady()) {
        if (GetString(kTourType) == "viewpoint" && enabled)
            StartKeptTimer("TRACKINGTIMEOUT_TIMER", seconds * 1000);
        return;
    }
    if (m_tracking && enabled) {
        StartKeptTimer("TRACKINGTIMEOUT_TIMER", seconds * 1000 / 10);
        m_viewpointThread.PostPause();
        return;
    }
    if (enabled)
        StartKeptTimer("TRACKINGTIMEOUT_TIMER", seconds * 1000);
}

void CTransparentWnd::ResumeGuardTour() {
    const bool viewpoint = GetString(kTourType) == "viewpoint";
    const bool tour = m_guardTour.GetCount() > 0 && viewpoint && !m_guardTour.IsTestMode();
    const DWORD homeWithTimeout = GetDWord(kHomeWithTimeout);
    if (!m_tracking) {
        if (tour) {
            StopKeptTimer("TRACKINGTIMEOUT_TIMER");
            ResetZoomIfAsked(*this, homeWithTimeout);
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
    int subjectX = m_stillSubject[0], subjectY = m_stillSubject[1];
    if (VisionTrack(VisionDeviceHandle(), 1, centre, size, aux, updateTime, camera, status, topLeft,
                    bottomRight, colour) != 0 &&
        status > 0) {
        subjectX = centre.x;
        subjectY = centre.y;
    }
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
    if (m_stillPolls <= kStillPollsNeeded && IsVideoReady())
        return;
    m_stillPolls = 0;
    if (m_guardTour.GetCount() > 0 && viewpoint) {
        if (!m_guardTour.IsTestMode() && m_gates.Get(CScheduleGates::kStillnessCapture) != 0) {
            StopKeptTimer("TRACKINGTIMEOUT_TIMER");
            ResetZoomIfAsked(*this, homeWithTimeout);
            m_viewpointThread.PostContinue();
        }
        return;
    }
    GoHome();
    ResetZoomIfAsked(*this, homeWithTimeout);
    VisionInitTrack(VisionDeviceHandle(), 1, TrackPoint{m_lastWidth / 2, m_lastHeight / 2}, 0,
                    (GetTrackingMode() & 4) ? -3 : 0);
}
