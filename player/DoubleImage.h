#pragma once
// Doubles a picture of 3-byte pixels (w x h) into 2w x 2h, interpolating along edges: each new pixel
// takes the mean of the pair of neighbours that differ least. The one pixel the interpolation leaves
// unset, (2h - 2, 2w - 2), takes the source's last pixel before the last row and column are copied
// out; pictures under 3 pixels wide or high are doubled by repeating each pixel.

#include "platform/WinTypes.h"

void DoubleImage(const BYTE* source, int width, int height, BYTE* destination);
