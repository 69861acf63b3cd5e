/*
 * Drives a LANC zoom through the head's command channel. Speed comes from the head's description,
 * or from defaults when there is none. Targets are reached by relative steps from the owner's
 * zoom, and going home both sends a command and clears the accumulated fraction.
 */
#include "head/ZoomLANC.h"

#include "head/PTZCrossbar.h"

#include <cstdio>

CZoomLANC::CZoomLANC(CTiltrax* head)
    : CZoomHead(kClassName, "Torqon LANC Zoom", 100, 10000, head, true, StepStyle::DirectionPerStep) {
    std::string description;
    if (Describe(description)) {
        m_speed = DescriptionNumber(description, "zoom_speed");
    } else {
        // Without a description the step size is set here too; with one, only the speed is read.
        m_speed = 4;
        m_stepSize = 2;
    }
}

int CZoomLANC::ZoomSteps(float steps) {
    std::fputs("CZoomLANC::ZoomSteps\n", stdout);
    return CZoomHead::ZoomSteps(steps);
}

int CZoomLANC::ZoomTo(float percent) {
    std::fputs("CZoomLANC::ZoomTo\n", stdout);
    // Turns the target into steps from the owner's zoom: target 300 from 200 with step 50 gives 2
    // steps. Without an owner nothing moves, yet kDone is returned.
    if (m_owner)
        ZoomSteps((percent - m_owner->GetZoom()) / m_owner->GetZoomStep());
    return kDone;
}

int CZoomLANC::Home() {
    m_accumulated = 0.0f;
    Send("zoom=home");
    return kDone;
}

int CZoomLANC::Stop() {
    std::fputs("STOP!\n", stdout);
    return CZoomHead::Stop();
}

int CZoomLANC::SetSpeed(int speed) {
    const int result = Send("LANC_zoom_speed=" + std::to_string(speed));
    // The speed is kept only when the head took the command.
    if (result == kDone)
        m_speed = speed;
    return result;
}
