// The work that the timers and the relations reader hand to features of the main window that come
// with their own files (tracking, camera properties, the guard tour, alarms, clips, remote
// requests, FTP publishing) and the features head control hands work to (zoom manager, guard tour,
// camera properties, panorama, main menu). Until a feature is there its operation does nothing, or answers as
// the feature would without anything to do.
#include "camera/OcelApp.h"
#include "camera/TransparentWnd.h"
#include "camera/WndPanoramaCamera.h"
#include "head/PanoramaDlg.h"

void CTransparentWnd::SFCSetFullAuto(int) {}

void CTransparentWnd::ResumeGuardTour() {}

void CTransparentWnd::CheckMotionAlarms() {}

void CTransparentWnd::CheckStatus() {}

void CTransparentWnd::CloseRecordingDialog() {}

LRESULT CTransparentWnd::OnCaptureFinished(WPARAM, LPARAM) {
    return 0;
}

int CTransparentWnd::HTTPImageRequest(const std::string& user, const std::string& address, std::string& reply,
                                      int fullSize, int) {
    // The publishing timer asks in-process.
    return HTTPImageRequest(user, address, TRUE, reply, fullSize);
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

BOOL CTransparentWnd::HasZoomManager() {
    return FALSE;
}

void CTransparentWnd::OnHeadVersion(int, const std::string&, int) {}

void CTransparentWnd::SetZoomLimits(DWORD, DWORD, DWORD, BOOL) {}

BOOL CTransparentWnd::CanZoomContinuously(double) {
    return FALSE;
}

void CTransparentWnd::StopZoom(double) {}

void CTransparentWnd::ZoomSteps(double) {}

void CTransparentWnd::ZoomIn() {}

void CTransparentWnd::ZoomOut() {}

void CTransparentWnd::FocusFar() {}

void CTransparentWnd::FocusNear() {}

void CTransparentWnd::FocusStop() {}

void CTransparentWnd::ArmGuardTourTimeout() {}

BOOL CTransparentWnd::HasCameraProps() {
    return FALSE;
}

void CTransparentWnd::SFCSetFrameRate(int) {}

int CTransparentWnd::SFCGetFrameRate() {
    return static_cast<int>(GetDWord("VideoDriver\\FrameRate"));
}

void CTransparentWnd::ShowPanoramaDialog(HWND) {
    // Modal over this window, whose frame lock and grabs the builder uses; the head is the
    // application's, which the engine already drives.
    CWndPanoramaCamera camera(*this);
    CPanoramaDlg dialog(this, &camera, "\\" + CurrentInstanceName());
    dialog.DoModal();
}

void CTransparentWnd::ShowMainMenu(QPoint) {}
