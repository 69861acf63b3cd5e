#pragma once
// What tracking and head control in the main window hand to features that live in files of their
// own: the zoom manager (zoom, focus, head version), the guard tour's time-out, the camera's own
// properties (frame rate, full-automatic mode), the panorama dialog and the main popup menu.
// CTransparentWnd implements every operation (without a zoom manager or camera properties it answers
// as a camera without them would); tests put a recorder in its place with
// CTransparentWnd::SetHeadFeatures.

#include "platform/WinTypes.h"

#include <QPoint>

#include <string>

class IHeadFeatures {
public:
    virtual ~IHeadFeatures() = default;

    // The zoom manager: whether it exists, the head's version report, its limits and its moves.
    virtual BOOL HasZoomManager() = 0;
    virtual void OnHeadVersion(int device, const std::string& version, int ready) = 0;
    virtual void SetZoomLimits(DWORD maximum, DWORD minimum, DWORD home, BOOL enabled) = 0;
    virtual BOOL CanZoomContinuously(double delta) = 0;
    virtual void StopZoom(double amount) = 0;
    virtual void ZoomSteps(double steps) = 0;
    // Back to the zoom's home.
    virtual void ResetZoom() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void FocusFar() = 0;
    virtual void FocusNear() = 0;
    virtual void FocusStop() = 0;

    // The guard tour waits its stillness time again.
    virtual void ArmGuardTourTimeout() = 0;

    // The camera's own properties: whether it has any, its frame rate.
    virtual BOOL HasCameraProps() = 0;
    virtual void SFCSetFrameRate(int framesPerSecond) = 0;
    virtual int SFCGetFrameRate() = 0;

    // The panorama dialog, modal, owned by that window; the main popup menu at a screen point.
    virtual void ShowPanoramaDialog(HWND owner) = 0;
    virtual void ShowMainMenu(QPoint screenPoint) = 0;
};
