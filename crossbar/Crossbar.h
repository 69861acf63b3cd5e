#pragma once
// The crossbar of a capture device: the device's input routing. A V4L2 device routes its own
// inputs, so its crossbar has the device's own path. Input pin n is V4L2 input n; output pin 0 is
// the device's video stream, so routing output 0 from input 2 selects input 2. The property pages
// are the capture library's crossbar dialog.

#include "platform/WinTypes.h"

#include <string>

namespace crossbar {

// The capture category text of a DirectShow capture device path, and the crossbar category that
// takes its place.
inline constexpr const char* kCaptureCategory = "{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
inline constexpr const char* kCrossbarCategory = "{a799a801-a46d-11d0-a18c-00a02401dcd4}\\global";

// From the first capture category text in path to its end is replaced by the crossbar category
// text; a path without it is its own crossbar's path.
std::string CrossbarPath(const std::string& path);

// Binds the crossbar of the capture device with this path and shows its pages (owned by the
// window with id owner, 0 for none) or routes output 0 from input 2. True when the crossbar was
// found (and, for the pages, when there was a display to show them on); the last error text of
// CaptureGraph() says why not.
bool OpenCrossbar(const std::string& path, bool showPages, HWND owner);

} // namespace crossbar
