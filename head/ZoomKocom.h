#pragma once
// CZoomKocom: the Kocom camera's zoom on the head (versions with "1.8"). It steps one direction
// command per step, goes home by an absolute zoom and cannot zoom continuously.

#include "head/ZoomHead.h"

class CZoomKocom : public CZoomHead {
public:
    static constexpr const char* kClassName = "CZoomKocom";
    explicit CZoomKocom(CTiltrax* head)
        : CZoomHead(kClassName, "Torqon Kocom Zoom", 100, 26000, head, false, StepStyle::DirectionPerStep) {}

    int Home() override {
        Send("optical_zoom=100");
        return kDone;
    }
    int ZoomIn() override { return kDone; }
    int ZoomOut() override { return kDone; }
    int Stop() override { return kDone; }
};
