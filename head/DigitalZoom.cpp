#include "head/DigitalZoom.h"

std::atomic<float> DigitalZoomFactor{1.0f};
std::atomic<int> DigitalZoomAllowed{1};

void DigitalZoomHook(BYTE* frame, int width, int height, FrameScaler scale) {
    const float factor = DigitalZoomFactor.load();
    const float used = (factor != 1.0f && DigitalZoomAllowed.load() != 0) ? factor : 1.0f;
    scale(frame, &width, &height, used, 0);
}
