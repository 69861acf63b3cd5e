/*
 * Holds the shared zoom factor and allowed flag, and feeds the factor the hook uses to the capture
 * library's scaler.
 */
#include "head/DigitalZoom.h"

std::atomic<float> DigitalZoomFactor{1.0f};
std::atomic<int> DigitalZoomAllowed{1};

float DigitalZoomHookFactor() {
    const float factor = DigitalZoomFactor.load();
    // While zoom is not allowed, the stored factor is kept but the hook uses 1.0.
    return (factor != 1.0f && DigitalZoomAllowed.load() != 0) ? factor : 1.0f;
}

void DigitalZoomHook(BYTE* frame, int width, int height, FrameScaler scale) {
    DigitalZoomHook(frame, width, height, scale, DigitalZoomHookFactor());
}

void DigitalZoomHook(BYTE* frame, int width, int height, FrameScaler scale, float factor) {
    scale(frame, &width, &height, factor, 0);
}
