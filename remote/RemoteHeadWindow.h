#pragma once
// What the remote head requests (moves, zoom, tracking, viewpoints) need of the camera's main window
// and its head: the head engine's moves and geometry, the zoom manager, the tracking switch and the
// guard tour's settings. The main window implements it; all calls come on the UI thread.

#include "remote/RemoteWindow.h"

#include <string>

class IRemoteHeadWindow : public IRemoteWindow {
public:
    // "HttpSvr\AllowMove": guests may move the head when nonzero.
    virtual BOOL GuestsMayMove() = 0;
    virtual void GoHome() = 0;
    // 1 when the head last reported itself ready, 0 when not, -1 before any report.
    virtual int GetHeadState() = 0;
    virtual BOOL IsVideoReady() = 0;
    // The current video image size in pixels.
    virtual void GetVideoSize(int& width, int& height) = 0;
    // The head engine's current degrees per image (negative when mirrored).
    virtual void GetDegreesPerImage(float& x, float& y) = 0;
    // Moves in image pixels (vertical first, as the engine takes them).
    virtual void HeadMoveBy(int vertical, int horizontal) = 0;
    virtual void HeadMoveTo(int vertical, int horizontal) = 0;
    // The engine's pan and tilt position turned into pixels of their axes.
    virtual void HeadPositionPixels(int& x, int& y) = 0;
    // The head's own position in degrees; false when the head service did not answer "ok".
    virtual bool GetHeadDegrees(double& pan, double& tilt) = 0;

    // The zoom manager.
    virtual double GetZoom() = 0;
    virtual double GetZoomStep() = 0;
    virtual int ZoomSteps(float steps) = 0;
    virtual void ResetZoom() = 0;

    // Tracking: "Tracking\TrackingMode" (bit 2 tracking, bit 4 motion), the running tracker, and a
    // left click on the video window at (x, y).
    virtual DWORD GetTrackingMode() = 0;
    virtual void SetTrackingMode(DWORD mode) = 0;
    virtual BOOL IsTracking() = 0;
    virtual void EnableTracking(BOOL on) = 0;
    virtual void ClickVideo(int x, int y) = 0;
    // Lets the tracker settle after a switch: the caller waits ms on the suite's clock.
    virtual void SettleTracking(int ms) = 0;

    // The home position in whole degrees, "%d" each.
    virtual void GetHomeDegrees(std::string& pan, std::string& tilt) = 0;
    // "Surveillance\GuardTour\Pos" and "Surveillance\GuardTour\Names".
    virtual std::string GetTourPositions() = 0;
    virtual std::string GetTourNames() = 0;
    // Refills the preset table from the grid; reads an entry (false outside the table).
    virtual void RefillPresets() = 0;
    virtual bool GetPreset(int index, int& pan, int& tilt) = 0;
};
