#pragma once
// The digital zoom's state, shared by the digital zoom source, the frame hook (on the capture
// thread) and the main window: the factor by which the hook enlarges each frame (1.0: none; the
// main window sets 1.0 when it opens the camera) and whether the preview may zoom digitally
// ("Zoom\DigitalEnabled", switched by the main window; 1 at start). Both are atomic: the hook
// reads them on the capture thread without a lock.

#include "platform/WinTypes.h"

#include <atomic>

extern std::atomic<float> DigitalZoomFactor;
extern std::atomic<int> DigitalZoomAllowed;

// Scales a frame in place about its centre (the capture library's scaler).
using FrameScaler = BOOL (*)(BYTE* data, int* width, int* height, float factor, int reserved);

// The digital zoom's frame hook, for every frame on the capture thread: scales the frame by the
// factor while digital zoom is allowed, else by 1.0. Keeps no state.
void DigitalZoomHook(BYTE* frame, int width, int height, FrameScaler scale);
// The factor the hook uses now (1.0 leaves the frame as it is), and the hook with a factor so read.
float DigitalZoomHookFactor();
void DigitalZoomHook(BYTE* frame, int width, int height, FrameScaler scale, float factor);
