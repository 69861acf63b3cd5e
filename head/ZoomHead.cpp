/*
 * Drives a head-mounted zoom module with text commands sent through the head client, and reads its
 * zoom and version back from the head's description. Fractional steps add up in ZoomSteps and are
 * sent as whole steps in one of two command patterns. Continuous moves, absolute zoom and home
 * each map to a single command.
 */
#include "head/ZoomHead.h"

#include "common/Helpers.h"
#include "head/HeadChannel.h"
#include "head/Tiltrax.h"

#include <cmath>
#include <cstdlib>

CZoomHead::CZoomHead(const char* className, const char* displayName, int minimum, int maximum, CTiltrax* head,
                     bool continuous, StepStyle style)
    : CZoom(className, minimum, maximum), m_head(head), m_displayName(displayName), m_continuous(continuous),
      m_style(style) {
    std::string description;
    // The step size comes from the description's zoom_step_size, which gives 0 when that key is
    // missing; it is 2 only when no description can be read.
    m_stepSize = Describe(description) ? DescriptionNumber(description, "zoom_step_size") : 2;
}

int CZoomHead::Send(const std::string& command) {
    return m_head && m_head->send_command(command) != 0 ? kDone : kNotSent;
}

bool CZoomHead::Describe(std::string& description) {
    return m_head && m_head->get_current_description(description);
}

int CZoomHead::DescriptionNumber(const std::string& description, const char* key) {
    std::string value;
    return GetHeadReplyValue(description, key, value) ? std::atoi(value.c_str()) : 0;
}

int CZoomHead::ZoomSteps(float steps) {
    m_accumulated += steps;
    if (std::fabs(m_accumulated) < 1.0f)
        return kDone;
    const bool in = m_accumulated > 0.0f;
    const char* direction = in ? "zoom=in" : "zoom=out";
    // Example: an accumulated 2.7 sends two steps and leaves 0.7, and -1.5 sends one step out and
    // leaves -0.5.
    const int whole = static_cast<int>(std::fabs(m_accumulated));
    const float unit = in ? 1.0f : -1.0f;
    // Each step leaves the amount once it is sent, so a failed command keeps only what was not
    // sent for the next move.
    if (m_style == StepStyle::DirectionThenSteps) {
        // If the direction command fails, no steps are sent, so the whole amount stays.
        if (Send(direction) != kDone)
            return kNotSent;
        for (int i = 0; i < whole; ++i) {
            if (Send("zoom=stop_after_1_step") != kDone)
                return kNotSent;
            m_accumulated -= unit;
        }
    } else {
        for (int i = 0; i < whole; ++i) {
            if (Send(direction) != kDone)
                return kNotSent;
            m_accumulated -= unit;
        }
    }
    return kDone;
}

int CZoomHead::ZoomTo(float percent) {
    // The percent is truncated: 250.9 becomes optical_zoom=250.
    return Send("optical_zoom=" + std::to_string(static_cast<int>(percent)));
}

int CZoomHead::Home() {
    // Home reports done even when the command was not sent.
    Send("zoom=home");
    return kDone;
}

int CZoomHead::ZoomIn() {
    return Send("zoom=in");
}

int CZoomHead::ZoomOut() {
    return Send("zoom=out");
}

int CZoomHead::Stop() {
    return Send("zoom=stop");
}

float CZoomHead::GetZoom() {
    std::string description;
    if (!Describe(description))
        return -1.0f;
    return static_cast<float>(DescriptionNumber(description, "z"));
}

std::string CZoomHead::GetIdentifier() {
    std::string description;
    std::string version;
    if (Describe(description))
        GetHeadReplyValue(description, "version", version);
    return Md5HexDigest(m_className + version);
}

int CZoomHead::SetStepSize(int size) {
    const int result = Send("zoom_step_size=" + std::to_string(size));
    // The stored step size changes only when the head took the command.
    if (result == kDone)
        m_stepSize = size;
    return result;
}
