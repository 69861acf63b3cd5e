#pragma once
// CZoomLANC: a LANC camcorder's zoom driven through the head (versions with "1.7"). It has a speed,
// does not know its absolute zoom and reaches a zoom by steps from the manager's.

#include "head/ZoomHead.h"

class CZoomLANC : public CZoomHead {
public:
    static constexpr const char* kClassName = "CZoomLANC";
    explicit CZoomLANC(CTiltrax* head);

    int ZoomSteps(float steps) override;
    int ZoomTo(float percent) override;
    int Home() override;
    int Stop() override;
    float GetZoom() override { return CZoom::GetZoom(); }
    bool HasZoomSpeed() const override { return true; }
    bool CanZoomTo() const override { return false; }
    int SetSpeed(int speed) override;
};
