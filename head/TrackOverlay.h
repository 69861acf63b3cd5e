#pragma once
// What the tracker draws into a camera frame before it is shown: lines, rectangles and circles in a
// 16-colour palette, text in the tracker's own stroke font with a dark outline, the hint why the
// subject's colour was not found, the recording sign and the motion sensitivity gauge.
//
// Colours: 0..15 index the palette; any other value is a 24-bit colour whose low byte is c0 (blue),
// then c1 and c2 (red), so 0xFF0000 is red; -1 is the contrast colour (white on dark pixels, black on
// light ones). Every point is clamped into the frame, so shapes that reach outside end on the border.

#include "head/TrackFrame.h"

inline constexpr int kContrastColour = -1;
inline constexpr int kRecSignColour = 0xFF0000;

// Colour 0 draws nothing; nor does a line of one point.
void DrawLine(int x1, int y1, int x2, int y2, int colour, const TrackFrame& frame);
// The four edges, corners included; colour 0 is the palette's grey.
void DrawRect(int colour, int x1, int y1, int x2, int y2, const TrackFrame& frame);
void DrawCircle(int centreX, int centreY, int radius, int colour, bool filled, const TrackFrame& frame);
// Character i has its cell at x + i * (charWidth + 2), y (the cell's bottom-left corner).
void DrawVectorText(int x, int y, int charWidth, int charHeight, int colour, const char* text,
                    const TrackFrame& frame);
void DrawVectorGlyph(int cellX, int cellY, int width, int height, int colour, char character,
                     const TrackFrame& frame);

// Why the probes of a failed seed search were refused, by the colour of the probe that failed.
struct ColourRejections {
    int hueBelow120 = 0;
    int hue120To239 = 0;
    int hue240Up = 0;
    int unsaturated = 0;
    int saturated = 0;
    int dim = 0;
    int bright = 0;
};

// The hint ("Too RED", ... at (5, 15)) when one reason wins, then "CLICK ON SUBJECT" at (5, 5).
void DrawColourDiagnosis(const ColourRejections& rejections, const TrackFrame& frame);
// "CLICK ON SUBJECT" at (5, 5).
void DrawClickOnSubject(const TrackFrame& frame);
// The blinking recording sign: drawn only in odd seconds of the clock's local time.
void DrawRecSign(const TrackFrame& frame);
// The sensitivity gauge at the gauge origin: sensitivity S, motion level L, peak-hold P (updated
// here), and this step's tracking result.
void DrawSensitivityGauge(int sensitivity, int level, int& peak, int result, const TrackFrame& frame);

// Where the visible part of the picture begins; the video window sets it when it is resized.
void SetGaugeOrigin(int x, int y);
void GaugeOrigin(int& x, int& y);
