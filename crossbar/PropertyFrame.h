#pragma once
// The crossbar's property frame: the capture library's crossbar dialog, modal within this process,
// owned by another process's window where the window system allows it (X11) and placed 30, 30
// from that window's corner. The tool has no window of its own, so the application object is made
// here, and only when a display can be opened.

#include "outside/capturio/VideoSource.h"
#include "platform/WinTypes.h"

#include <string>

namespace crossbar {

inline constexpr const char* kNoDisplay = "cannot show the crossbar: no display";

// Runs the dialog until the user closes it. False, with nothing shown, when no display can be opened.
bool ShowPropertyFrame(capturio::CVideoSource& crossbar, const std::string& name, HWND owner);

} // namespace crossbar
