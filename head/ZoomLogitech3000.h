#pragma once
// CZoomLogitech3000: the zoom of a Logitech QuickCam 3000/4000, set as a level of the camera.

#include "head/Zoom.h"

class CZoomLogitech3000 : public CZoom {
public:
    static constexpr const char* kClassName = "CZoomLogitech3000";

    CZoomLogitech3000() : CZoom(kClassName, 100, 500) {}

    int ZoomSteps(float steps) override;
    // Level (percent / 100 - 1) x 25 + 50: 100 % gives 50, 500 % 150. 4 when refused.
    int ZoomTo(float percent) override;
    int Home() override { return ZoomTo(100.0f); }
    std::string GetDisplayName() override { return "Logitech 3000-4000 Zoom"; }
    std::string GetIdentifier() override;
};
