#pragma once
// The capture object as the zoom needs it: the frame sizes of the view geometry, the digital zoom's
// frame hook, the webcam zoom, and the capture devices with a camcorder zoom. The main window's camera
// object implements it; tests put fakes in its place.

#include "platform/WinTypes.h"

#include <memory>
#include <string>

// A camcorder opened by a capture object of its own, for its zoom motor.
class ICamcorder {
public:
    virtual ~ICamcorder() = default;
    // direction 1 in, -1 out, 0 stop.
    virtual BOOL camcorder_zoom(int direction) = 0;
    // The direction the zoom is moving in.
    virtual int camcorder_get_zoom_status() = 0;
};

class IZoomCapture {
public:
    virtual ~IZoomCapture() = default;
    // The driver's frame size and the displayed video size, in pixels.
    virtual void GetVideoDriverSize(int& width, int& height) = 0;
    virtual void GetVideoDisplaySize(int& width, int& height) = 0;
    // Registers DigitalZoomHook as the frame hook (true) or none (false).
    virtual void RegisterDigitalZoomHook(bool on) = 0;
    // Webcam zoom level 50 (none) to 150; FALSE when the camera refuses it.
    virtual BOOL QC3000_SetZoom(int level) = 0;
    // The capture devices, and whether each reports a camcorder zoom.
    virtual int GetVideoDeviceCount() = 0;
    virtual BOOL is_camcorder_zoom_supported(int index) = 0;
    virtual std::string GetVideoDeviceName(int index) = 0;
    virtual std::string GetVideoDevicePath(int index) = 0;
    // Whether the device in use is a camcorder, and its index (-1 when none is open).
    virtual BOOL is_camcorder() { return FALSE; }
    virtual int GetVideoDriverIndex() { return -1; }
    // The device opened by a capture object of its own; null when it cannot be opened. Called on
    // the camcorder zoom's thread while the caller waits for it.
    virtual std::unique_ptr<ICamcorder> OpenCamcorder(int index) = 0;
};
