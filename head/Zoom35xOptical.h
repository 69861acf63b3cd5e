#pragma once
// CZoom35xOptical: the 35x optical block on the head (versions with "1.a").

#include "head/ZoomHead.h"

class CZoom35xOptical : public CZoomHead {
public:
    static constexpr const char* kClassName = "CZoom35xOptical";
    explicit CZoom35xOptical(CTiltrax* head)
        : CZoomHead(kClassName, "35x Optical Zoom", 100, 56000, head, true, StepStyle::DirectionThenSteps) {}
};
