// The work that the timers and the relations reader hand to features of the main window that come
// with their own files (tracking, camera properties, the guard tour, alarms, clips, remote
// requests, FTP publishing). Until a feature is there its operation does nothing, or answers as
// the feature would without anything to do.
#include "camera/TransparentWnd.h"

int CTransparentWnd::EnableTracking(int) {
    return 1;
}

void CTransparentWnd::SFCSetFullAuto(int) {}

void CTransparentWnd::ResumeGuardTour() {}

void CTransparentWnd::CheckMotionAlarms() {}

void CTransparentWnd::CheckStatus() {}

BOOL CTransparentWnd::IsMotionCaptureActive() {
    return FALSE;
}

void CTransparentWnd::CloseRecordingDialog() {}

LRESULT CTransparentWnd::OnCaptureFinished(WPARAM, LPARAM) {
    return 0;
}

int CTransparentWnd::HTTPImageRequest(const std::string&, const std::string&, std::string& reply, int, int) {
    // No image is made yet: the answer of a camera without video.
    reply = "SUCC=NO_VIDEO&Reason=No video available&";
    return 1;
}

BOOL CTransparentWnd::StartFtpUpload(CFTPThread& job) {
    return job.Start(&CTransparentWnd::FtpUploadProcedure, 0);
}

void CTransparentWnd::FtpUploadProcedure(CFTPThread*) {
    // The image, then the pages, come with the publishing code.
}

void CTransparentWnd::ExpireSessions() {
    m_onlineUsers.ExpireSessions();
}
