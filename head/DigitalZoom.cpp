#include "head/DigitalZoom.h"

std::atomic<float> DigitalZoomFactor{1.0f};
std::atomic<int> DigitalZoomAllowed{1};
