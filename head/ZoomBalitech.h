#pragma once
// CZoomBalitech: the Balitech zoom module on the head (versions with "1.9").

#include "head/ZoomHead.h"

class CZoomBalitech : public CZoomHead {
public:
    static constexpr const char* kClassName = "CZoomBalitech";
    explicit CZoomBalitech(CTiltrax* head)
        : CZoomHead(kClassName, "Torqon Balitech Zoom", 100, 2200, head, true,
                    StepStyle::DirectionThenSteps) {}
};
