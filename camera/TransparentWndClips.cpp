// The snapshots', A/V clips' forwarders: the numbered JPEG with the frame on the clipboard, and the
// clip that the preview writes to an AVI file until its time limit or a stop, are CClipRecorder's
// (ClipRecorder.h).
#include "camera/TransparentWnd.h"

#include "camera/ClipRecorder.h"

LRESULT CTransparentWnd::OnCapAFrameBtnClicked(WPARAM, LPARAM) {
    return m_clips->OnCapAFrameBtnClicked();
}

LRESULT CTransparentWnd::OnCaptureStart(WPARAM, LPARAM) {
    return m_clips->OnCaptureStart();
}

LRESULT CTransparentWnd::OnCapVideoBtnClicked(WPARAM, LPARAM) {
    return m_clips->OnCapVideoBtnClicked();
}

void CTransparentWnd::RebuildPlainPreview() {
    m_clips->RebuildPlainPreview();
}

void CTransparentWnd::StopAVCapture() {
    m_clips->StopAVCapture();
}

LRESULT CTransparentWnd::OnCaptureFinished(WPARAM, LPARAM) {
    return m_clips->OnCaptureFinished();
}

void CTransparentWnd::CloseRecordingDialog() {
    m_clips->CloseRecordingDialog();
}

CRecDlg* CTransparentWnd::RecordingWindow() const {
    return m_clips->RecordingWindow();
}

LRESULT CTransparentWnd::OnVolumeBtnClicked(WPARAM, LPARAM) {
    return m_clips->OnVolumeBtnClicked();
}

BOOL CTransparentWnd::IsCapturing() const {
    return m_clips->IsCapturing();
}

std::int64_t CTransparentWnd::CaptureEndTime() const {
    return m_clips->CaptureEndTime();
}

void CTransparentWnd::SetCaptureEndTime(std::int64_t endTime) {
    m_clips->SetCaptureEndTime(endTime);
}
