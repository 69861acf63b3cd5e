/*
 * Integer colour arithmetic for the tracker. HsvOfBytes turns three pixel bytes into hue,
 * saturation and value using truncating division. NeighbourhoodMean averages a clamped window of a
 * TrackFrame. HueNear and NormalHue shift hues by whole turns of 360.
 */
#include "head/TrackColour.h"

#include "head/TrackBlocks.h"

#include <algorithm>
#include <cstdlib>

TrackHsv HsvOfBytes(int c0, int c1, int c2) {
    TrackHsv hsv;
    int max = std::max({c0, c1, c2});
    int min = std::min({c0, c1, c2});
    hsv.v = max * 100 / 255;
    hsv.s = max == 0 ? 0 : (max - min) * 100 / max;
    // A grey such as 128, 128, 128 has max == min, so s is 0 and no hue is computed; this also
    // keeps d = 0 out of the divisions below.
    if (static_cast<BYTE>(hsv.s) == 0) {
        hsv.h = kNoHue;
        return hsv;
    }
    int d = max - min;
    int h = 0;
    // Later tests win on ties.
    if (c2 == max)
        h = (c1 - c0) * 60 / d;
    if (c1 == max)
        h = (c0 - c2) * 60 / d + 120;
    // Example: c0 = 255, c1 = 0, c2 = 255 first gets -60 from the c2 test, then 300 from this one.
    if (c0 == max)
        h = (c2 - c1) * 60 / d + 240;
    if (h < 0)
        h += 360;
    hsv.h = h;
    return hsv;
}

void NeighbourhoodMean(const TrackFrame& frame, int x, int y, int r, int& c0, int& c1, int& c2) {
    int x0 = std::clamp(x - r, 0, frame.width - 1), x1 = std::clamp(x + r, 0, frame.width - 1);
    int y0 = std::clamp(y - r, 0, frame.height - 1), y1 = std::clamp(y + r, 0, frame.height - 1);
    int s0 = 0, s1 = 0, s2 = 0, n = 0;
    // The upper bounds are exclusive, so r = 0 gives an empty window and 0, 0, 0.
    for (int row = y0; row < y1; ++row) {
        const BYTE* p = frame.At(x0, row);
        for (int column = x0; column < x1; ++column, p += 3) {
            s0 += p[0];
            s1 += p[1];
            s2 += p[2];
            ++n;
        }
    }
    if (n == 0) {
        c0 = c1 = c2 = 0;
        return;
    }
    c0 = s0 / n;
    c1 = s1 / n;
    c2 = s2 / n;
}

int HueNear(int h, int centre) {
    if (h == kNoHue || centre == kNoHue)
        return h;
    int best = h;
    // Example: h = 350, centre = 10 gives -10; on a tie h is kept.
    for (int candidate : {h - 360, h + 360})
        if (std::abs(candidate - centre) < std::abs(best - centre))
            best = candidate;
    return best;
}

int NormalHue(int h) {
    if (h == kNoHue)
        return h;
    // % keeps the sign of h, so -10 stays -10 here and becomes 350 below.
    h %= 360;
    return h < 0 ? h + 360 : h;
}
