#pragma once
// The digital zoom's state, shared by the digital zoom source, the frame hook (on the capture
// thread) and the main window: the factor by which the hook enlarges each frame (1.0: none; the
// main window sets 1.0 when it opens the camera) and whether the preview may zoom digitally
// ("Zoom\DigitalEnabled", switched by the main window; 1 at start).

#include <atomic>

extern std::atomic<float> DigitalZoomFactor;
extern std::atomic<int> DigitalZoomAllowed;
