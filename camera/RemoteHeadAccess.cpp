/*
 * Answers remote head requests by forwarding them to the main window, its settings, the head
 * engine's global functions, the head service client and the zoom manager. Without a head client
 * or zoom manager, reads return fixed defaults: -1 head state, zoom 100, zoom step 10, and false
 * for degrees. Changes to those objects are then skipped, but settings writes still happen. Engine
 * values change through HeadEngineChange, with a lambda that edits the engine state. For home and
 * limits, indexes 0 and 2 hold pan and 1 and 3 hold tilt; for the nudge, 0 and 1 hold pan and 2
 * and 3 hold tilt.
 */
#include "camera/RemoteHeadAccess.h"

#include "camera/GuardTourFeature.h"
#include "camera/TransparentWnd.h"
#include "camera/WDMVideo.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "common/Settings.h"
#include "head/DigitalZoom.h"
#include "head/HeadEngine.h"
#include "head/PTZCrossbar.h"
#include "head/PresetTable.h"
#include "head/Tiltrax.h"

#include <vector>

// The guard tour control and the frame reader are built from the window's guard tour and frame
// source, so the window must already provide them at this point.
CRemoteHeadAccess::CRemoteHeadAccess(CTransparentWnd& window, CTiltrax* head, CPTZCrossbar* zoom)
    : m_window(window), m_head(head), m_zoom(zoom),
      m_tour(window.GuardTour().Tour(), window.GuardTour().ViewpointThread()),
      m_frames(window.FrameSource(), "The remote head's picture") {}

COnlineUserTable& CRemoteHeadAccess::GetOnlineUsers() {
    return m_window.GetOnlineUsers();
}

BOOL CRemoteHeadAccess::GuestsAllowed() {
    return m_window.GuestsAllowed();
}

BOOL CRemoteHeadAccess::GuestsMayMove() {
    // Any nonzero stored value counts as allowed.
    return m_window.WindowSettings().GetDWord("HttpSvr\\AllowMove") != 0 ? TRUE : FALSE;
}

void CRemoteHeadAccess::GoHome() {
    m_window.GoHome();
}

int CRemoteHeadAccess::GetHeadState() {
    // -1 is returned when there is no zoom manager, so no head model can be reported.
    return m_zoom ? m_zoom->GetHeadModel() : -1;
}

BOOL CRemoteHeadAccess::IsVideoReady() {
    return m_window.IsVideoReady();
}

void CRemoteHeadAccess::GetVideoSize(int& width, int& height) {
    width = m_window.DisplayWidth();
    height = m_window.DisplayHeight();
}

void CRemoteHeadAccess::GetDegreesPerImage(float& x, float& y) {
    const HeadEngineState state = HeadEngineSettings();
    x = state.degreesPerImage[0];
    y = state.degreesPerImage[1];
}

// The leading :: reaches the engine's global function of the same name; without it the call would
// resolve to this member and recurse.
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
    // Only the right camera's pan and tilt are converted; the left camera's values and the head's
    // pan are read and then dropped.
    x = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, rightPan);
    y = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, rightTilt);
}

bool CRemoteHeadAccess::GetHeadDegrees(double& pan, double& tilt) {
    float p = 0;
    float t = 0;
    // Returns false both when there is no head client and when the client cannot report a
    // position; pan and tilt are left untouched in that case.
    if (!m_head || !m_head->get_position(p, t))
        return false;
    pan = p;
    tilt = t;
    return true;
}

double CRemoteHeadAccess::GetZoom() {
    return m_zoom ? m_zoom->GetZoom() : 100.0;
}

double CRemoteHeadAccess::GetZoomStep() {
    return m_zoom ? m_zoom->GetZoomStep() : 10.0;
}

int CRemoteHeadAccess::ZoomSteps(float steps) {
    // Without a zoom manager the result is CPTZCrossbar::kNoSource and no step is taken.
    return m_zoom ? m_zoom->ZoomSteps(steps) : CPTZCrossbar::kNoSource;
}

void CRemoteHeadAccess::ResetZoom() {
    if (m_zoom)
        m_zoom->ResetZoom();
}

DWORD CRemoteHeadAccess::GetTrackingMode() {
    return m_window.GetTrackingMode();
}

void CRemoteHeadAccess::SetTrackingMode(DWORD mode) {
    // Written straight to the settings; the window itself is not called.
    m_window.WindowSettings().SetDWord("Tracking\\TrackingMode", mode);
}

BOOL CRemoteHeadAccess::IsTracking() {
    return m_window.IsTracking();
}

void CRemoteHeadAccess::EnableTracking(BOOL on) {
    m_window.EnableTracking(on);
}

void CRemoteHeadAccess::ClickVideo(int x, int y) {
    // Packs the point the way a mouse message's lParam is packed: x in the low word, y in the high
    // word. For x=10 and y=20 this gives 0x0014000A. Each coordinate is cut to 16 bits, so -1
    // becomes 0xFFFF.
    const LPARAM point = static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                             static_cast<std::uint32_t>(x & 0xFFFF));
    m_window.OnVideoMouseEvent(WM_LBUTTONDOWN, point);
}

void CRemoteHeadAccess::SettleTracking(int ms) {
    // Blocks the calling thread for ms milliseconds through the program's clock.
    TheClock().Sleep(ms);
}

void CRemoteHeadAccess::GetHomeDegrees(std::string& pan, std::string& tilt) {
    m_window.GetHomeDegrees(pan, tilt);
}

std::string CRemoteHeadAccess::GetTourPositions() {
    return m_window.WindowSettings().GetString("Surveillance\\GuardTour\\Pos");
}

std::string CRemoteHeadAccess::GetTourNames() {
    return m_window.WindowSettings().GetString("Surveillance\\GuardTour\\Names");
}

void CRemoteHeadAccess::RefillPresets() {
    PresetTable::Fill();
}

bool CRemoteHeadAccess::GetPreset(int index, int& pan, int& tilt) {
    return PresetTable::Get(index, pan, tilt);
}

RemoteHeadValues CRemoteHeadAccess::GetHeadValues() {
    const HeadEngineState s = HeadEngineSettings();
    RemoteHeadValues v;
    v.panScale = s.scale[0];
    v.tiltScale = s.scale[1];
    v.homePan = s.configuredHome[0];
    v.homeTilt = s.configuredHome[1];
    v.panMin = s.minimum[0];
    v.panMax = s.maximum[0];
    v.tiltMin = s.minimum[1];
    v.tiltMax = s.maximum[1];
    v.nudgePan = s.nudge[0];
    // Tilt nudge is read from index 2, where SetNudge stores it; index 1 holds the pan value.
    v.nudgeTilt = s.nudge[2];
    v.lights = s.lights;
    return v;
}

void CRemoteHeadAccess::SetHeadHome(int pan, int tilt) {
    // Each value goes to both cameras of the engine's model, as the stored settings do.
    HeadEngineChange([&](HeadEngineState& s) {
        s.configuredHome[0] = s.configuredHome[2] = pan;
        s.configuredHome[1] = s.configuredHome[3] = tilt;
    });
    ::HeadSetHome(pan, tilt);
}

void CRemoteHeadAccess::SetHeadLimits(int panMin, int panMax, int tiltMin, int tiltMax) {
    HeadEngineChange([&](HeadEngineState& s) {
        s.minimum[0] = s.minimum[2] = panMin;
        s.maximum[0] = s.maximum[2] = panMax;
        s.minimum[1] = s.minimum[3] = tiltMin;
        s.maximum[1] = s.maximum[3] = tiltMax;
    });
}

void CRemoteHeadAccess::SetNudge(int pan, int tilt) {
    HeadEngineChange([&](HeadEngineState& s) {
        s.nudge[0] = s.nudge[1] = pan;
        s.nudge[2] = s.nudge[3] = tilt;
    });
}

void CRemoteHeadAccess::SetLights(int mode) {
    HeadEngineChange([mode](HeadEngineState& s) { s.lights = mode; });
}

void CRemoteHeadAccess::SendHeadCommand(const std::string& text) {
    if (m_head)
        m_head->send_command(text);
}

void CRemoteHeadAccess::HeadLinkCommand(char letter, int value) {
    ::HeadLinkCommand(letter, value);
}

void CRemoteHeadAccess::SetFieldOfView(double x, double y) {
    COption* horizontal = m_window.WindowSettings().Opt("HD\\RX_DEGREES_PER_IMAGE");
    COption* vertical = m_window.WindowSettings().Opt("HD\\RY_DEGREES_PER_IMAGE");
    // Both options must exist; otherwise nothing is stored and nothing is passed on.
    if (!horizontal || !vertical)
        return;
    horizontal->SetDouble(x);
    vertical->SetDouble(y);
    // The zoom manager gets the values read back from the options after the set, not x and y as
    // passed. The zoom view's geometry is then updated whether or not a zoom manager exists.
    if (m_zoom)
        m_zoom->SetFieldOfView(static_cast<float>(horizontal->GetDouble()),
                               static_cast<float>(vertical->GetDouble()));
    m_window.UpdateZoomViewGeometry();
}

double CRemoteHeadAccess::GetHeadSpeed() {
    COption* speed = m_window.WindowSettings().Opt("HD\\SPEED");
    // Falls back to 6.0 when the option is missing.
    return speed ? speed->GetDouble() : 6.0;
}

void CRemoteHeadAccess::SetHeadSpeed(double value) {
    COption* speed = m_window.WindowSettings().Opt("HD\\SPEED");
    if (!speed)
        return;
    speed->SetDouble(value);
    // The gains come from the stored value through the engine's bounded setter.
    HeadSetSpeed(speed->GetDouble());
}

float CRemoteHeadAccess::GetDigitalZoomFactor() {
    return DigitalZoomFactor;
}

RemoteZoomSettings CRemoteHeadAccess::GetZoomSettings() {
    RemoteZoomSettings z;
    // Without a zoom manager, the defaults of RemoteZoomSettings are returned unchanged.
    if (CPTZCrossbar* zoom = m_zoom) {
        z.maximum = zoom->GetZoomMax();
        z.minimum = zoom->GetZoomMin();
        z.home = zoom->GetZoomHome();
        z.enabled = zoom->IsZoomEnabled();
    }
    return z;
}

void CRemoteHeadAccess::SetZoomSettings(const RemoteZoomSettings& z) {
    if (CPTZCrossbar* zoom = m_zoom) {
        zoom->SetZoomMax(z.maximum);
        zoom->SetZoomMin(z.minimum);
        zoom->SetZoomHome(z.home);
        zoom->EnableZoom(z.enabled);
    }
    // The four settings are stored even when there is no zoom manager; maximum, minimum and home
    // are cast to DWORD as they are.
    m_window.WindowSettings().SetDWord("Zoom\\Max", static_cast<DWORD>(z.maximum));
    m_window.WindowSettings().SetDWord("Zoom\\Min", static_cast<DWORD>(z.minimum));
    m_window.WindowSettings().SetDWord("Zoom\\Home", static_cast<DWORD>(z.home));
    m_window.WindowSettings().SetDWord("Zoom\\Enabled", z.enabled ? 1 : 0);
}

DWORD CRemoteHeadAccess::GetSettingDWord(const char* path) {
    return m_window.WindowSettings().GetDWord(path);
}

void CRemoteHeadAccess::SetSettingDWord(const char* path, DWORD value) {
    m_window.WindowSettings().SetDWord(path, value);
}

std::string CRemoteHeadAccess::GetSettingString(const char* path) {
    return m_window.WindowSettings().GetString(path);
}

void CRemoteHeadAccess::SetSettingString(const char* path, const std::string& value) {
    m_window.WindowSettings().SetString(path, value);
}

IGuardTourControl& CRemoteHeadAccess::GetGuardTour() {
    return m_tour;
}

void CRemoteHeadAccess::ArmGuardTourTimeout() {
    m_window.ArmGuardTourTimeout();
}

bool CRemoteHeadAccess::IsCameraBusy() {
    // The camera counts as busy whenever the window's camera state is not 0 or a grab is running.
    return m_window.GetCameraState() != 0 || m_window.IsGrabbing();
}

std::string CRemoteHeadAccess::GetWebRoot() {
    return m_window.GetWebRoot();
}

int CRemoteHeadAccess::CaptureFramePicture(const std::string& path) {
    const CameraFrame frame = m_frames.CaptureAFrame();
    // Return codes: -1 when no frame arrives; 0 for an empty path (frame taken, nothing written)
    // or a written file; 1 for an unusable size or a failed encode.
    if (!frame)
        return -1;
    if (path.empty())
        return 0;
    const UINT width = frame.Width() > 0 ? static_cast<UINT>(frame.Width()) : 0;
    const UINT height = frame.Height() > 0 ? static_cast<UINT>(frame.Height()) : 0;
    // The size check runs in 64 bits so that width times height cannot wrap. A 640x480 frame needs
    // 921600 bytes, and a frame with fewer bytes is refused before the copy could read past its
    // end.
    if (width == 0 || height == 0 || std::uint64_t{width} * height * 3 > frame.Bytes())
        return 1;
    // The frame is bottom-up BGR and nobody's to change: a copy goes top-down RGB to the encoder.
    std::vector<BYTE> pixels(frame.Pixels(), frame.Pixels() + std::size_t{width} * height * 3);
    JpegFile::BGRFromRGB(pixels.data(), width, height);
    // Rows are width*3 bytes, and the flip turns the bottom-up rows top-down before the file is
    // written at quality 75.
    JpegFile::VertFlipBuf(pixels.data(), width * 3, height);
    return JpegFile::RGBToJpegFile(path, pixels.data(), width, height, TRUE, 75) ? 0 : 1;
}
