// The motion check of the main window: the tracker's half of the 100 ms poll and the tracking
// actions it calls for. The alarms it raises, their senders and the 10-second disk space watch are
// CAlarmSenders' (camera/AlarmSenders.h); the window methods of theirs hand each call over.
#include "camera/TransparentWnd.h"

#include "camera/AlarmSenders.h"
#include "camera/SurveillanceCapture.h"
#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/TrackParameters.h"
#include "head/VisionDevice.h"

void CTransparentWnd::CheckMotionAlarms() {
    const DWORD mode = GetTrackingMode();
    if (!IsTracking() || (mode & 4) == 0)
        return;
    CMotionAlarms::Poll poll;
    int leftPan = 0, leftTilt = 0, rightPan = 0, rightTilt = 0, headPan = 0;
    HeadWatchPosition(leftPan, leftTilt, rightPan, rightTilt, headPan);
    poll.headX = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, rightPan);
    poll.headY = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, leftTilt);
    TrackPoint centre{}, size{}, aux{}, topLeft{}, bottomRight{};
    int updateTime = 0, status = 0, colour = 0;
    int camera = 0;
    {
        CTrackParameters parameters;
        camera = parameters->RIGHT_MONITOR_ID;
    }
    poll.trackOk = VisionTrack(VisionDeviceHandle(), 1, centre, size, aux, updateTime, camera, status,
                               topLeft, bottomRight, colour) != 0;
    poll.status = status;
    poll.subjectX = centre.x;
    poll.subjectY = centre.y;
    // The time matters only to a poll that sees motion (an alarm's delay); reading the local time
    // costs a look at the time zone file.
    if (poll.status != CMotionAlarms::kNothingMoves)
        poll.now = TheClock().NowSeconds();
    poll.autoAdjust = GetDWord("VideoDriver\\AutoAdjustColor") != 0 && HeadFeatures().HasCameraProps();

    const CMotionAlarms::Actions actions = m_alarms->CheckMotionAlarms(poll);
    if (actions.fullAuto) {
        m_features->EnableTracking(0);
        m_features->SFCSetFullAuto(1);
        StartKeptTimer("FULLAUTO_TIMER2", 1000);
        return;
    }
    if (actions.endEpisode) {
        m_surveillance->SetMotionSeen(false);
        m_surveillance->PublishMotionCaptureState();
    }
    if (actions.restartTracker)
        VisionInitTrack(VisionDeviceHandle(), 1,
                        TrackPoint{m_camera->LastWidth() / 2, m_camera->LastHeight() / 2}, camera,
                        CMotionAlarms::kNothingMoves);
}

void CTransparentWnd::CheckStatus() {
    m_alarms->CheckStatus();
}

int CTransparentWnd::SaveAlarmSnapshot(int count, std::string& paths) {
    return m_alarms->SaveAlarmSnapshot(count, paths);
}

int CTransparentWnd::SaveFtpAlarmImages(int count, BOOL nameAsTime, std::string& paths) {
    return m_alarms->SaveFtpAlarmImages(count, nameAsTime, paths);
}

int CTransparentWnd::FtpUploadFile(const std::string& server, const std::string& user,
                                   const std::string& password, const std::string& folder, BOOL passive,
                                   BOOL nameAsTime, int count) {
    return m_alarms->FtpUploadFile(server, user, password, folder, passive, nameAsTime, count);
}

int CTransparentWnd::EmailAlarmThread() {
    return m_alarms->EmailAlarmThread();
}

int CTransparentWnd::PagerAlarmThread() {
    return m_alarms->PagerAlarmThread();
}

int CTransparentWnd::FtpAlarmThread() {
    return m_alarms->FtpAlarmThread();
}

CAlarmGate& CTransparentWnd::EmailGate() {
    return m_alarms->EmailGate();
}

CAlarmGate& CTransparentWnd::PagerGate() {
    return m_alarms->PagerGate();
}

CAlarmGate& CTransparentWnd::FtpGate() {
    return m_alarms->FtpGate();
}

bool CTransparentWnd::IsNoSpaceDialogShown() const {
    return m_alarms->IsNoSpaceDialogShown();
}

int CTransparentWnd::LowSpaceCount() const {
    return m_alarms->LowSpaceCount();
}
