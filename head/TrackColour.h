#pragma once
// The tracker's colour arithmetic, in integers: HSV of a pixel's bytes (hue in degrees 0..359 or
// kNoHue for a colour without hue, saturation and value in percent) and the mean of a small window.

#include "head/TrackFrame.h"

struct TrackHsv {
    int h = 0;
    int s = 0;
    int v = 0;
};

TrackHsv HsvOfBytes(int c0, int c1, int c2);

// The mean of each byte over columns x - r .. x + r - 1 and rows y - r .. y + r - 1, each limited to
// the frame; 0, 0, 0 when that window is empty.
void NeighbourhoodMean(const TrackFrame& frame, int x, int y, int r, int& c0, int& c1, int& c2);

// The hue among h - 360, h and h + 360 nearest the centre; hues without hue (either side) stay.
int HueNear(int h, int centre);
// A hue brought back into 0..359 (kNoHue stays).
int NormalHue(int h);
