#include "head/PTZCrossbar.h"

#include "head/HeadEngine.h"
#include "head/Tiltrax.h"
#include "platform/Messages.h"

#include <cmath>

namespace {

constexpr double kPi = 3.1415926535;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Degrees that a displayed size spans for a driver size, a field of view and a magnification;
// false when the sizes give nothing to divide by.
bool ViewDegrees(int driverSize, int displaySize, float fov, float magnification, float& degrees) {
    const double f = (driverSize / 2.0) / std::tan(fov * kPi / 2.0 / 180.0);
    if (!std::isfinite(f) || f == 0.0 || magnification <= 0.0f)
        return false;
    degrees = static_cast<float>(2.0 * std::atan(displaySize / magnification / 2.0 / f) * 180.0 / kPi);
    return true;
}

} // namespace

void* CPTZCrossbar::ChooseZoom(float, int& code, bool) {
    // No source covers any target until sources are attached.
    code = kNoSource;
    return nullptr;
}

int CPTZCrossbar::ZoomSteps(float steps) {
    const float delta = m_stepSize * steps;
    const float target = m_zoom + delta;
    if (target > static_cast<float>(m_maximum))
        return kAboveMaximum;
    if (target < static_cast<float>(m_minimum))
        return kBelowMinimum;
    int code = 0;
    if (ChooseZoom(target, code, true) == nullptr)
        return code != 0 ? code : kNoProvider;
    return code;
}

int CPTZCrossbar::ZoomTo(float percent) {
    return ZoomSteps((percent - m_zoom) / m_stepSize);
}

int CPTZCrossbar::ResetZoom() {
    m_zoom = 100.0f;
    UpdateViewGeometry();
    PostZoom(static_cast<int>(m_zoom));
    return 0;
}

int CPTZCrossbar::ZoomIn() {
    int code = 0;
    if (ChooseZoom(m_zoom + 0.01f, code, true) == nullptr)
        return code != 0 ? code : kNoProvider;
    return code;
}

int CPTZCrossbar::ZoomOut() {
    int code = 0;
    if (ChooseZoom(m_zoom - 0.01f, code, true) == nullptr)
        return code != 0 ? code : kNoProvider;
    return code;
}

int CPTZCrossbar::StopZoom(float delta) {
    int code = 0;
    if (ChooseZoom(m_zoom + delta, code, true) == nullptr)
        return code != 0 ? code : kNoProvider;
    return code;
}

bool CPTZCrossbar::CanZoomContinuously(float delta) {
    int code = 0;
    ChooseZoom(m_zoom + delta, code, true);
    return code != 0;
}

void CPTZCrossbar::EnableZoom(bool on) {
    if (!on && m_enabled)
        ResetZoom();
    m_enabled = on;
}

void CPTZCrossbar::OnHeadVersion(int device, const std::string& version, bool attached) {
    m_device = device;
    m_version = version;
    m_headState = attached ? 1 : 0;
    // The head's own zoom sources follow its version once sources are attached.
    const bool tiltrax = Contains(version, "1.1") || Contains(version, "1.2") || Contains(version, "1.3") ||
                         Contains(version, "1.4");
    HeadSelectModel(tiltrax ? "Tiltrax" : "Torqon");
}

int CPTZCrossbar::Focus(const char* command) {
    if (m_head)
        m_head->send_command(command);
    return 1;
}

int CPTZCrossbar::FocusFar() {
    return Focus("focus=far");
}

int CPTZCrossbar::FocusNear() {
    return Focus("focus=near");
}

int CPTZCrossbar::FocusStop() {
    return Focus("focus=stop");
}

void CPTZCrossbar::SetFieldOfView(float x, float y) {
    m_fovX = x;
    m_fovY = y;
}

bool CPTZCrossbar::UpdateViewGeometry() {
    const float z = m_zoom / 100.0f;
    const float fx = m_mirrorX ? -m_fovX : m_fovX;
    const float fy = m_mirrorY ? -m_fovY : m_fovY;
    if (!m_capture)
        return false;
    int dw = 0;
    int dh = 0;
    int vw = 0;
    int vh = 0;
    m_capture->GetVideoDriverSize(dw, dh);
    m_capture->GetVideoDisplaySize(vw, vh);
    float x = 0;
    float y = 0;
    const bool haveX = ViewDegrees(dw, vw, fx, z, x);
    const bool haveY = ViewDegrees(dh, vh, fy, z, y);
    HeadEngineChange([&](HeadEngineState& s) {
        if (haveX)
            s.degreesPerImage[0] = s.degreesPerImage[2] = x;
        if (haveY)
            s.degreesPerImage[1] = s.degreesPerImage[3] = y;
    });
    return true;
}

void CPTZCrossbar::SetNotifyWindow(HWND window, UINT zoomMessage, UINT choiceMessage) {
    m_notify = window;
    m_zoomMessage = zoomMessage;
    m_choiceMessage = choiceMessage;
}

void CPTZCrossbar::PostZoom(int value) {
    if (m_notify != 0)
        platform::PostMessage(m_notify, m_zoomMessage, static_cast<WPARAM>(value), 0);
}
