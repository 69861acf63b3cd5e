#pragma once
// CViewpointWindow: the guard tour's window as the viewpoint thread and the tour see it. The thread's
// calls are queued to the GUI thread (the tour's queue context: calls still queued when it goes are
// dropped); the tour reads the frame size, the head engine's degrees per image and the head's
// position in pixels. Owned by CGuardTourFeature.

#include "head/GuardTour.h"
#include "head/ViewpointThread.h"

class CGuardTourFeature;

class CViewpointWindow : public IViewpointWindow, public IGuardTourView {
public:
    explicit CViewpointWindow(CGuardTourFeature& tour) : m_tour(tour) {}

    void GuardTourStep() override;
    void EnableTracking(BOOL on) override;
    DWORD GetTrackingMode() override;
    void QueueToWindow(std::function<void()> call) override;

    void GetView(int& width, int& height, float& degreesX, float& degreesY) override;
    void HeadPositionPixels(int& x, int& y) override;

private:
    CGuardTourFeature& m_tour;
};
