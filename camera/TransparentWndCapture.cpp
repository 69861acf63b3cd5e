// The main window's surveillance capture forwarders: the frame writer of both archives, their
// opening, the stillness thread's switch, the motion capture thread and its 50 ms tick are
// CSurveillanceCapture's (SurveillanceCapture.h).
#include "camera/TransparentWnd.h"

#include "camera/SurveillanceCapture.h"

// Each forwarder here passes its arguments unchanged to m_surveillance and returns its result.
// None of them checks m_surveillance, so it must be set before any of them is called.
CImageArchive& CTransparentWnd::WriterArchive(int kind) {
    return m_surveillance->WriterArchive(kind);
}

// elapsed is taken by reference, so whatever the capture object writes into it reaches this
// method's caller.
int CTransparentWnd::SaveSurveillanceImage(int& elapsed, int kind) {
    return m_surveillance->SaveSurveillanceImage(elapsed, kind);
}

int CTransparentWnd::OpenSurveillanceArchive(int kind) {
    return m_surveillance->OpenSurveillanceArchive(kind);
}

// on is handed over as it is; what a zero or non-zero value does is decided inside m_surveillance.
void CTransparentWnd::RunSurveillanceThread(DWORD on) {
    m_surveillance->RunSurveillanceThread(on);
}

BOOL CTransparentWnd::IsWritingAllowed(int kind) const {
    return m_surveillance->IsWritingAllowed(kind);
}

void CTransparentWnd::SetWritingAllowed(int kind, BOOL allowed) {
    m_surveillance->SetWritingAllowed(kind, allowed);
}

BOOL CTransparentWnd::IsStillnessGateOpen() {
    return m_surveillance->IsStillnessGateOpen();
}

DWORD CTransparentWnd::GetStillnessInterval() {
    return m_surveillance->GetStillnessInterval();
}

// This uses the same by-reference pass as SaveSurveillanceImage: the elapsed time comes back to
// the caller through elapsedMs.
int CTransparentWnd::SaveStillnessFrame(int& elapsedMs) {
    return m_surveillance->SaveStillnessFrame(elapsedMs);
}

BOOL CTransparentWnd::CheckDiskSpaceForSurveillance(int archive) {
    return m_surveillance->CheckDiskSpaceForSurveillance(archive);
}

std::uint64_t CTransparentWnd::GetArchiveSizeMB(int archive) {
    return m_surveillance->GetArchiveSizeMB(archive);
}

BOOL CTransparentWnd::IsSameArchiveDirectory() {
    return m_surveillance->IsSameArchiveDirectory();
}

void CTransparentWnd::MotionCaptureTick() {
    m_surveillance->MotionCaptureTick();
}

// The DWORD that the capture object's thread routine returns is passed back unchanged.
DWORD CTransparentWnd::MotionCaptureThread() {
    return m_surveillance->MotionCaptureThread();
}

// Start, stop and wake only forward; this window keeps no thread state of its own for them.
void CTransparentWnd::StartMotionCaptureThread() {
    m_surveillance->StartMotionCaptureThread();
}

void CTransparentWnd::StopMotionCaptureThread() {
    m_surveillance->StopMotionCaptureThread();
}

void CTransparentWnd::WakeMotionCapture() {
    m_surveillance->WakeMotionCapture();
}

void CTransparentWnd::ReadRelationsOnParentWatch() {
    m_surveillance->ReadRelationsOnParentWatch();
}

void CTransparentWnd::PublishMotionCaptureState() {
    m_surveillance->PublishMotionCaptureState();
}

BOOL CTransparentWnd::IsMotionCaptureActive() {
    return m_surveillance->IsMotionCaptureActive();
}

// Setting and reading both go to m_surveillance, so this window holds no copy of the motion flag.
void CTransparentWnd::SetMotionSeen(bool seen) {
    m_surveillance->SetMotionSeen(seen);
}

bool CTransparentWnd::IsMotionSeen() const {
    return m_surveillance->IsMotionSeen();
}
