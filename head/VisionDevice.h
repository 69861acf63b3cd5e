#pragma once
// The one door through which the program asks where the subject is and whether something moved.
// A command block goes to the in-process tracker while the software-mode flag is set (it starts set
// and the program never clears it), else to the vision device, found by its interface class and
// driven with two I/O controls (platform/DeviceInterface.h).
//
// Texts of DRAW_OVERLAY_TEXT and image buffers travel beside the block: offset 84 holds a 32-bit
// address in the device's format, which cannot carry one of this process's pointers.
//
// Callable from any thread; the failure boxes are shown on the GUI thread while the caller waits.

#include "head/TrackBlocks.h"
#include "platform/DeviceInterface.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>

using VisionHandle = platform::DeviceHandle;

// What the open answers in software mode; callers keep it like a device handle.
inline constexpr VisionHandle kSoftwareVisionHandle = 0x9885;
inline constexpr const char* kVisionDeviceClass = "{C0CF0640-5F6E-11D2-B677-00C0DFE4C1F3}";
// The file below a device's path that its driver serves.
inline constexpr const char* kVisionDeviceFile = "Tracker";
inline constexpr DWORD kVisionCommandControl = 0x222008;
inline constexpr DWORD kVisionParameterControl = 0x22200C;
inline constexpr int kVisionOverlayTextBytes = 255;

struct TrackPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

bool VisionSoftwareMode();
void VisionSetSoftwareMode(bool on);

// The process-wide device handle (0 until opened; set back to 0 when the device is gone).
VisionHandle VisionDeviceHandle();
void VisionSetDeviceHandle(VisionHandle handle);

// Software mode: kSoftwareVisionHandle. Device mode: the first interface of the class, or 0.
VisionHandle VisionDeviceOpen();
// 1 sent, 0 failed (a null handle fails at once). The reply is written into the block. The text
// goes with DRAW_OVERLAY_TEXT (at most 255 bytes are kept).
int VisionDeviceCommand(VisionHandle handle, TrackCommandBlock& block, const char* text = nullptr);
// Sends the process-wide parameter block to the device: 1 sent, 0 not sent (always 0 in software
// mode, where the tracker reads the block in place).
int VisionDeviceParameters(VisionHandle handle);

// One wrapper per command the program issues; each returns the send result and copies out only
// after a successful send.
int VisionTrack(VisionHandle handle, int objectId, TrackPoint& centre, TrackPoint& size, TrackPoint& aux,
                int& updateTime, int camera, int& result, TrackPoint& topLeft, TrackPoint& bottomRight,
                int& colour);
int VisionInitTrack(VisionHandle handle, int objectId, TrackPoint start, int camera, int mode);
int VisionStopTrack(VisionHandle handle, int objectId, int camera);
int VisionDrawOverlayText(VisionHandle handle, int objectId, int camera, int x, int y, const char* text,
                          int value, int charWidth, int charHeight, int colour);
int VisionClearOverlayText(VisionHandle handle, int objectId, int camera);

// Image fetches of the device protocol: GET, then GET_CAPTURE_FLAG while the device reports this
// request as pending (seven asks at most, 50 ms apart on the installed clock: at most 300 ms of
// waiting), then the same GET again, which delivers width * height * 3 bytes. A buffer too small for
// that fails before anything is sent. GET_IMAGE returns the bytes delivered; GET_RECT and GET_GRID
// the send result. In software mode the tracker never delivers, so these fail after the seven asks.
int VisionGetImage(VisionHandle handle, int camera, int selector, BYTE* buffer, std::size_t bufferBytes);
int VisionGetRect(VisionHandle handle, int camera, int selector, int x1, int y1, int x2, int y2, BYTE* buffer,
                  std::size_t bufferBytes);
// The width and height it computed from the rectangle and the percentages go back to the caller.
int VisionGetGrid(VisionHandle handle, int camera, int selector, int x1, int y1, int x2, int y2, int percentX,
                  int percentY, BYTE* buffer, std::size_t bufferBytes, int& width, int& height);
