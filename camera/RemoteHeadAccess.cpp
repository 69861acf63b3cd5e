#include "camera/RemoteHeadAccess.h"

#include "camera/OcelApp.h"
#include "camera/TransparentWnd.h"
#include "camera/WDMVideo.h"
#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/PTZCrossbar.h"
#include "head/PresetTable.h"
#include "head/Tiltrax.h"

namespace {

CPTZCrossbar* Zoom() {
    COcelApp* app = CurrentApp();
    return app ? app->ZoomManager() : nullptr;
}

} // namespace

COnlineUserTable& CRemoteHeadAccess::GetOnlineUsers() {
    return m_window.GetOnlineUsers();
}

BOOL CRemoteHeadAccess::GuestsAllowed() {
    return m_window.GuestsAllowed();
}

BOOL CRemoteHeadAccess::GuestsMayMove() {
    return m_window.GetDWord("HttpSvr\\AllowMove") != 0 ? TRUE : FALSE;
}

void CRemoteHeadAccess::GoHome() {
    m_window.GoHome();
}

int CRemoteHeadAccess::GetHeadState() {
    CPTZCrossbar* zoom = Zoom();
    return zoom ? zoom->GetHeadModel() : -1;
}

BOOL CRemoteHeadAccess::IsVideoReady() {
    return m_window.IsVideoReady();
}

void CRemoteHeadAccess::GetVideoSize(int& width, int& height) {
    width = g_displayWidth;
    height = g_displayHeight;
}

void CRemoteHeadAccess::GetDegreesPerImage(float& x, float& y) {
    const HeadEngineState state = HeadEngineSettings();
    x = state.degreesPerImage[0];
    y = state.degreesPerImage[1];
}

void CRemoteHeadAccess::HeadMoveBy(int vertical, int horizontal) {
    ::HeadMoveBy(0, vertical, horizontal, vertical, 0);
}

void CRemoteHeadAccess::HeadMoveTo(int vertical, int horizontal) {
    ::HeadMoveTo(0, vertical, horizontal, vertical, 0);
}

void CRemoteHeadAccess::HeadPositionPixels(int& x, int& y) {
    int leftPan = 0;
    int leftTilt = 0;
    int rightPan = 0;
    int rightTilt = 0;
    int headPan = 0;
    HeadGetPosition(leftPan, leftTilt, rightPan, rightTilt, headPan);
    x = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, rightPan);
    y = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, rightTilt);
}

bool CRemoteHeadAccess::GetHeadDegrees(double& pan, double& tilt) {
    COcelApp* app = CurrentApp();
    CTiltrax* head = app ? app->HeadClient() : nullptr;
    float p = 0;
    float t = 0;
    if (!head || !head->get_position(p, t))
        return false;
    pan = p;
    tilt = t;
    return true;
}

double CRemoteHeadAccess::GetZoom() {
    CPTZCrossbar* zoom = Zoom();
    return zoom ? zoom->GetZoom() : 100.0;
}

double CRemoteHeadAccess::GetZoomStep() {
    CPTZCrossbar* zoom = Zoom();
    return zoom ? zoom->GetZoomStep() : 10.0;
}

int CRemoteHeadAccess::ZoomSteps(float steps) {
    CPTZCrossbar* zoom = Zoom();
    return zoom ? zoom->ZoomSteps(steps) : CPTZCrossbar::kNoSource;
}

void CRemoteHeadAccess::ResetZoom() {
    if (CPTZCrossbar* zoom = Zoom())
        zoom->ResetZoom();
}

DWORD CRemoteHeadAccess::GetTrackingMode() {
    return m_window.GetTrackingMode();
}

void CRemoteHeadAccess::SetTrackingMode(DWORD mode) {
    m_window.SetDWord("Tracking\\TrackingMode", mode);
}

BOOL CRemoteHeadAccess::IsTracking() {
    return m_window.IsTracking();
}

void CRemoteHeadAccess::EnableTracking(BOOL on) {
    m_window.EnableTracking(on);
}

void CRemoteHeadAccess::ClickVideo(int x, int y) {
    const LPARAM point = static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                             static_cast<std::uint32_t>(x & 0xFFFF));
    m_window.OnVideoMouseEvent(WM_LBUTTONDOWN, point);
}

void CRemoteHeadAccess::SettleTracking(int ms) {
    TheClock().Sleep(ms);
}

void CRemoteHeadAccess::GetHomeDegrees(std::string& pan, std::string& tilt) {
    m_window.GetHomeDegrees(pan, tilt);
}

std::string CRemoteHeadAccess::GetTourPositions() {
    return m_window.GetString("Surveillance\\GuardTour\\Pos");
}

std::string CRemoteHeadAccess::GetTourNames() {
    return m_window.GetString("Surveillance\\GuardTour\\Names");
}

void CRemoteHeadAccess::RefillPresets() {
    PresetTable::Fill();
}

bool CRemoteHeadAccess::GetPreset(int index, int& pan, int& tilt) {
    return PresetTable::Get(index, pan, tilt);
}
