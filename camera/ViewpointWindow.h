#pragma once
// CViewpointWindow: the main window as the viewpoint thread and the guard tour see it. The thread's
// calls are queued to the window's thread (the window is their context: calls still queued when it
// goes are dropped); the tour reads the frame size, the head engine's degrees per image and the
// head's position in pixels. Owned by the main window.

#include "head/GuardTour.h"
#include "head/ViewpointThread.h"

class CTransparentWnd;

class CViewpointWindow : public IViewpointWindow, public IGuardTourView {
public:
    explicit CViewpointWindow(CTransparentWnd& window) : m_window(window) {}

    void GuardTourStep() override;
    void EnableTracking(BOOL on) override;
    DWORD GetTrackingMode() override;
    void QueueToWindow(std::function<void()> call) override;

    void GetView(int& width, int& height, float& degreesX, float& degreesY) override;
    void HeadPositionPixels(int& x, int& y) override;

private:
    CTransparentWnd& m_window;
};
