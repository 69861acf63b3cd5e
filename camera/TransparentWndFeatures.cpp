// The main window's side of the zoom manager (the camera's zoom providers, the head's version, the
// limits, moves and focus, the view geometry), the home position in degrees, the panorama dialog,
// and the few feature operations that need no file of their own (MainWindowFeatures.h,
// HeadFeatures.h).
#include "camera/OcelApp.h"
#include "camera/TransparentWnd.h"
#include "camera/WndPanoramaCamera.h"
#include "head/PanoramaDlg.h"

#include "camera/OcelApp.h"
#include "head/HeadEngine.h"
#include "head/PTZCrossbar.h"
#include "head/ZoomDigital.h"
#include "head/ZoomFirewire.h"
#include "head/ZoomLogitech3000.h"

#include <cmath>

// This overload always asks in-process and ignores its last argument.
int CTransparentWnd::HTTPImageRequest(const std::string& user, const std::string& address, std::string& reply,
                                      int fullSize, int) {
    // The publishing timer asks in-process.
    return HTTPImageRequest(user, address, TRUE, reply, fullSize);
}

void CTransparentWnd::ExpireSessions() {
    m_sessions->ExpireSessions();
}

namespace {

// Returns null when there is no current application.
CPTZCrossbar* ZoomManager() {
    COcelApp* app = CurrentApp();
    return app ? app->ZoomManager() : nullptr;
}

// Whole degrees of head units on an axis; 0 without a usable scale.
int WholeDegrees(int units, float scale) {
    // Divides and truncates toward zero: 1000 units at a scale of 11.5 give 86. A NaN, infinite or
    // nearly zero scale gives 0 instead of a division.
    const double s = scale;
    if (!std::isfinite(s) || std::fabs(s) < 0.00001)
        return 0;
    return static_cast<int>(units / s);
}

} // namespace

int CTransparentWnd::GetZoomCount() const {
    CPTZCrossbar* zoom = ZoomManager();
    return zoom ? zoom->GetZoomCount() : 0;
}

// Every call adds a new digital zoom with the stored limits. The camcorder and webcam zooms are
// added when the device supports them, and an existing one of that class is removed when it does
// not. Nothing happens without a zoom manager or a camera.
void CTransparentWnd::AddCameraZooms(int index) {
    CPTZCrossbar* zoom = ZoomManager();
    if (!zoom || !GetCapvid())
        return;
    zoom->SetCapture(&m_camera->ZoomCapture());
    auto* digital = new CZoomDigital();
    digital->SetMaxZoom(static_cast<int>(GetDWord("Zoom\\Max")));
    digital->SetMinZoom(static_cast<int>(GetDWord("Zoom\\Min")));
    digital->SetNotify(GetSafeHwnd(), kDigitalZoomMessage);
    zoom->AddZoom(digital);
    if (GetCapvid()->is_camcorder_zoom_supported(index)) {
        zoom->AddZoom(new CZoomFirewire(index, m_camera->ZoomCapture()));
    } else if (CZoom* camcorder = zoom->FindZoomByClass(CZoomFirewire::kClassName)) {
        zoom->RemoveZoom(camcorder);
    }
    if (GetCapvid()->QC3000_IsQC3000()) {
        zoom->AddZoom(new CZoomLogitech3000());
    } else if (CZoom* webcam = zoom->FindZoomByClass(CZoomLogitech3000::kClassName)) {
        zoom->RemoveZoom(webcam);
    }
}

BOOL CTransparentWnd::HasZoomManager() {
    return ZoomManager() ? TRUE : FALSE;
}

// The int ready flag becomes a bool for the zoom manager.
void CTransparentWnd::OnHeadVersion(int device, const std::string& version, int ready) {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->OnHeadVersion(device, version, ready != 0);
}

// Sets maximum, minimum and home before enabling, so the enabled zoom sees the new limits.
void CTransparentWnd::SetZoomLimits(DWORD maximum, DWORD minimum, DWORD home, BOOL enabled) {
    if (CPTZCrossbar* zoom = ZoomManager()) {
        zoom->SetZoomMax(static_cast<int>(maximum));
        zoom->SetZoomMin(static_cast<int>(minimum));
        zoom->SetZoomHome(static_cast<int>(home));
        zoom->EnableZoom(enabled != FALSE);
    }
}

// Returns FALSE when there is no zoom manager.
BOOL CTransparentWnd::CanZoomContinuously(double delta) {
    CPTZCrossbar* zoom = ZoomManager();
    return zoom && zoom->CanZoomContinuously(static_cast<float>(delta)) ? TRUE : FALSE;
}

void CTransparentWnd::StopZoom(double amount) {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->StopZoom(static_cast<float>(amount));
}

void CTransparentWnd::ZoomSteps(double steps) {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->ZoomSteps(static_cast<float>(steps));
}

void CTransparentWnd::ResetZoom() {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->ResetZoom();
}

void CTransparentWnd::ZoomIn() {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->ZoomIn();
}

void CTransparentWnd::ZoomOut() {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->ZoomOut();
}

void CTransparentWnd::FocusFar() {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->FocusFar();
}

void CTransparentWnd::FocusNear() {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->FocusNear();
}

void CTransparentWnd::FocusStop() {
    if (CPTZCrossbar* zoom = ZoomManager())
        zoom->FocusStop();
}

// Refreshes the zoom manager's capture and mirroring before it recomputes the view. The camera's
// horizontal flag sets X mirroring and the vertical flag sets Y mirroring.
void CTransparentWnd::UpdateZoomViewGeometry() {
    CPTZCrossbar* zoom = ZoomManager();
    if (!zoom || !IsVideoReady())
        return;
    zoom->SetCapture(&m_camera->ZoomCapture());
    int vertical = 0, horizontal = 0;
    GetCameraAutoFlags(vertical, horizontal);
    zoom->SetMirrorX(horizontal != 0);
    zoom->SetMirrorY(vertical != 0);
    zoom->UpdateViewGeometry();
}

// Pan and tilt each use their own axis scale; an unusable scale reports 0 degrees.
void CTransparentWnd::GetHomeDegrees(std::string& pan, std::string& tilt) {
    const HeadEngineState state = HeadEngineSettings();
    pan = std::to_string(WholeDegrees(state.configuredHome[0], state.scale[0]));
    tilt = std::to_string(WholeDegrees(state.configuredHome[1], state.scale[1]));
}

void CTransparentWnd::ShowPanoramaDialog(HWND) {
    // Modal over this window, whose camera's frames the builder takes; the head is the
    // application's, which the engine already drives.
    CWndPanoramaCamera camera(FrameSource());
    // The dialog gets the instance name with a leading backslash.
    CPanoramaDlg dialog(this, &camera, "\\" + CurrentInstanceName());
    dialog.DoModal();
}
