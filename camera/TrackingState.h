#pragma once
// Whether tracking runs and in which mode, as the motion capture's detector tick and its thread read
// them. Any thread may ask.

#include "platform/WinTypes.h"

class ITrackingState {
public:
    // Tracking runs now (an atomic flag the GUI thread switches).
    virtual BOOL IsTracking() const = 0;
    // The tracking mode bits of "Tracking\TrackingMode" (2 tracking, 4 motion, 8 follow in motion).
    virtual DWORD GetTrackingMode() const = 0;

protected:
    ~ITrackingState() = default;
};
