// The timer dispatcher of the main window. Every timer's id is the number of a registered message
// name; one tick runs the FTP jobs whose timer it is, then the first timer of the table that matches,
// then for every id the expiry of idle remote users and the skinned window's own timers. The work of
// features that live in files of their own goes through IMainWindowFeatures.
#include "camera/TransparentWnd.h"

#include "camera/ClipRecorder.h"
#include "camera/CommandLine.h"
#include "camera/RegisteredMessages.h"
#include "camera/Relations.h"
#include "camera/SurveillanceCapture.h"
#include "camera/TrackingControl.h"
#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/JobManager.h"
#include "platform/Messages.h"

#include <ctime>

UINT_PTR CTransparentWnd::StartTimer(const char* name, UINT elapseMs) {
    const UINT_PTR id = m_timers.StartTimer(name, elapseMs);
    if (id != 0 && id == RegMsg("GRIDVUE_EXIT_TIMER"))
        m_surveillance->SetParentWatchTicking(true);
    return id;
}

UINT_PTR CTransparentWnd::StartKeptTimer(const char* name, UINT elapseMs) {
    const UINT_PTR id = m_timers.StartKeptTimer(name, elapseMs);
    if (id != 0 && id == RegMsg("GRIDVUE_EXIT_TIMER"))
        m_surveillance->SetParentWatchTicking(true);
    return id;
}

void CTransparentWnd::StopTimer(const char* name) {
    m_timers.StopTimer(name);
    NoteTimerStopped(RegMsg(name));
}

void CTransparentWnd::StopKeptTimer(const char* name) {
    const UINT_PTR id = m_timers.KeptTimerId(name);
    m_timers.StopKeptTimer(name);
    NoteTimerStopped(id);
}

void CTransparentWnd::NoteTimerStopped(UINT_PTR id) {
    // The motion capture thread reads the relations itself again.
    if (id != 0 && id == RegMsg("GRIDVUE_EXIT_TIMER"))
        m_surveillance->SetParentWatchTicking(false);
}

void CTransparentWnd::PaceJobManagerTick() {
    m_timers.PaceJobManagerTick(
        [this] { return HeadIsFixating() || m_sessions->GetOnlineUsers().GetCount() > 0; });
}

void CTransparentWnd::StartCaptureTimeLimit(std::int64_t endTime) {
    m_clips->StartCaptureTimeLimit(endTime);
}

void CTransparentWnd::OnTimer(UINT_PTR id) {
    TickFtpJobs(id);

    if (id == RegMsg("FULLAUTO_TIMER")) {
        DebugTrace("{ WM_FULLAUTO_TIMER } \n");
        StopKeptTimer("FULLAUTO_TIMER");
        if (m_features->IsTracking())
            m_features->SFCSetFullAuto(0);
    } else if (id == RegMsg("FULLAUTO_TIMER2")) {
        DebugTrace(" { WM_FULLAUTO_TIMER2 } \n");
        StopKeptTimer("FULLAUTO_TIMER2");
        m_features->SFCSetFullAuto(0);
        m_features->EnableTracking(1);
    } else if (id == RegMsg("TRACKINGTIMEOUT_TIMER")) {
        DebugTrace("{ WM_STILLNESS_TIMEOUT_TIMER } \n");
        m_features->ResumeGuardTour();
    } else if (id == RegMsg("GRIDVUE_EXIT_TIMER")) {
        // The parent watch: the cell is gone, so is the camera.
        if (!platform::IsWindow(m_parentWindow))
            Quit();
        else
            ReadRelationsOnParentWatch();
    } else if (id == RegMsg("CAPTURE TIME LIMIT")) {
        DebugTrace("{ WM_CAPTURE_TIMELIMIT_TIMER } \n");
        TickCaptureTimeLimit();
    } else if (id == RegMsg("Job Manager Timer")) {
        if (JobManager* manager = JobManager::Current())
            manager->Tick();
    } else if (id == RegMsg("REMOVE_TEMPFILE_TIMER")) {
        ClearTempFiles("*.jpg");
    } else if (id == RegMsg("MOTION_STILLNESS_TIMER")) {
        m_features->CheckMotionAlarms();
    } else if (id == RegMsg("CHECK_STATUS_TIMER")) {
        DebugTrace("{ WM_CHECK_STATUS_TIMER } \n");
        m_features->CheckStatus();
    } else if (id == RegMsg("MOTION_TIMEEVENT_TIMER")) {
        DebugTrace("{ WM_MOTION_TIMEEVENT_TIMER } \n");
        TickMotionTimeWindow();
    } else if (id == RegMsg("TALK_CLEAR_TIMER")) {
        TickTalkClear();
    } else if (id == RegMsg("RESTART_DRIVER_TIMER")) {
        DebugTrace("{ WM_RESTART_DRIVER_TIMER } \n");
        StopTimer("RESTART_DRIVER_TIMER");
        OnCameraFinish(1, 0);
        if (!IsVideoReady())
            StartTimer("RESTART_DRIVER_TIMER", 10000);
    } else if (id == RegMsg("ONLINEUSERS_TIMER")) {
        m_presence->RefreshListing();
    }

    // Every tick, whichever timer it was.
    m_features->ExpireSessions();
    CTransparentWindow::OnTimer(id);
}

void CTransparentWnd::TickCaptureTimeLimit() {
    m_clips->TickCaptureTimeLimit();
}

void CTransparentWnd::TickMotionTimeWindow() {
    m_trackingControl->TickMotionTimeWindow();
}

void CTransparentWnd::TickTalkClear() {
    m_sessions->TickTalkClear();
}
