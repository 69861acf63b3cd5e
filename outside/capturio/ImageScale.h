#pragma once
// Frame scaling for the digital zoom and for thumbnails. Frames are bottom-up 24-bit rows without
// padding.

#include "platform/WinTypes.h"

class CImageScale {
public:
    // Magnifies the frame in place about its centre by factor (above 1 zooms in, below 1 shows
    // the whole frame smaller on black); the size stays. The last argument is unused (0).
    static BOOL ScaleData(BYTE* data, int* width, int* height, float factor, int reserved = 0);
    // Fills dest with a width x height picture (bottom-up rows, 3 bytes a pixel, no header) made
    // from frame, a 40-byte BITMAPINFOHEADER followed by its 24-bit pixels.
    static BOOL CreateThumbnail(BYTE* dest, const BYTE* frame, int width, int height);
};
