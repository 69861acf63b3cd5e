/*
 * Adapts CGuardTourFeature to the interfaces the viewpoint thread and the guard tour call.
 * Stepping and tracking pass to the feature and its window callbacks, calls from the thread are
 * queued, and the view and head position are read from the frame source and the head engine.
 */
#include "camera/ViewpointWindow.h"

#include "camera/FrameSource.h"
#include "camera/GuardTourFeature.h"
#include "head/HeadEngine.h"

#include <QMetaObject>

void CViewpointWindow::GuardTourStep() {
    m_tour.GuardTourStep();
}

void CViewpointWindow::EnableTracking(BOOL on) {
    m_tour.m_window.enableTracking(on);
}

DWORD CViewpointWindow::GetTrackingMode() {
    return m_tour.m_window.trackingMode();
}

void CViewpointWindow::QueueToWindow(std::function<void()> call) {
    // The queued call runs later on the thread of the feature's queue context, not on the caller's
    // thread.
    QMetaObject::invokeMethod(&m_tour.m_queueContext, std::move(call), Qt::QueuedConnection);
}

void CViewpointWindow::GetView(int& width, int& height, float& degreesX, float& degreesY) {
    width = m_tour.m_frames.DisplayWidth();
    height = m_tour.m_frames.DisplayHeight();
    const HeadEngineState state = HeadEngineSettings();
    degreesX = state.degreesPerImage[0];
    degreesY = state.degreesPerImage[1];
}

void CViewpointWindow::HeadPositionPixels(int& x, int& y) {
    int leftPan = 0, leftTilt = 0, rightPan = 0, rightTilt = 0, headPan = 0;
    HeadGetPosition(leftPan, leftTilt, rightPan, rightTilt, headPan);
    x = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, rightPan);
    // Only the right pan and tilt axes give the pixel position.
    y = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, rightTilt);
}
