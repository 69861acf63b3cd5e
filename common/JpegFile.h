#pragma once
// JPEG encoding and decoding of plain 24-bit frames (width x 3 bytes per row, rows packed, top row
// first) over libjpeg. Every call works on its own buffers, so threads may encode and decode at
// once. A corrupt or truncated JPEG, or an image that does not fit the caller's buffer, makes the
// call fail; LastError() then tells why (per thread).

#include "platform/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

class JpegFile {
public:
    // Decodes a JPEG file into buffer, rows width x 3 bytes apart (width is the image's width as
    // GetJPGDimensions gives it); a grey image is expanded to three equal bytes per pixel. Fails when
    // the image is wider than width or its rows do not fit in bufferSize bytes.
    static BOOL JpegFileToRGB(const std::string& path, BYTE* buffer, std::size_t bufferSize, UINT width);
    // Decodes the file at path or, when path is null, the bytes data[0..length) into buffer, which is
    // enlarged to width x height x 3 bytes when smaller. On failure buffer is emptied and the
    // dimensions are 0. With maxSide, a larger picture is decoded reduced by 1/2, 1/4 or 1/8 (the
    // least that brings both sides within maxSide; width and height are then the reduced ones), and
    // one that even 1/8 leaves larger fails.
    static BOOL JpegFileToRGB(const char* path, const BYTE* data, std::size_t length, UINT& width,
                              UINT& height, std::vector<BYTE>& buffer, UINT maxSide = 0);
    // Reads only the header.
    static BOOL GetJPGDimensions(const std::string& path, UINT& width, UINT& height);

    // Writes a baseline JPEG file of an RGB image (color TRUE) or of its grey form (color FALSE),
    // quality 0 to 100.
    static BOOL RGBToJpegFile(const std::string& path, const BYTE* image, UINT width, UINT height, BOOL color,
                              int quality);
    // The same into area: the number of bytes written, or 0 when an argument is wrong, the library
    // fails or the JPEG would not fit in capacity bytes (nothing is written past them).
    static std::size_t RGBToJpegMemory(BYTE* area, std::size_t capacity, const BYTE* image, UINT width,
                                       UINT height, BOOL color, int quality);

    // The same in colour from rows that lie anywhere: rows[i] is the i-th row from the top, width x 3
    // bytes, blue first in every pixel when bgr. A bottom-up frame, or one with a few rows replaced,
    // is encoded where it lies, without a converted copy; the bytes equal those of RGBToJpegMemory
    // on the same pixels.
    static std::size_t RowsToJpegMemory(BYTE* area, std::size_t capacity, const BYTE* const* rows, UINT width,
                                        UINT height, BOOL bgr, int quality);

    // Reverses the order of the rows in place.
    static BOOL VertFlipBuf(BYTE* buffer, UINT rowBytes, UINT rows);
    // Swaps the first and third byte of every pixel (both directions).
    static BOOL BGRFromRGB(BYTE* buffer, UINT width, UINT height);
    // Every pixel becomes (int)(0.299 b0 + 0.587 b1 + 0.114 b2) in all three bytes.
    static BOOL MakeGrayScale(BYTE* buffer, UINT width, UINT height);
    // Kept for callers that free the wrapper's buffers at shutdown; there are none to free.
    static BOOL FreeBuffers() { return TRUE; }

    // Copies height rows of width x 3 bytes, sourceStride bytes apart, into a packed image.
    static std::vector<BYTE> PackRows(const BYTE* source, UINT width, UINT height, UINT sourceStride);
    // Copies a packed image into rows aligned to 4 bytes (as bitmaps keep them); stride receives
    // the aligned row length.
    static std::vector<BYTE> AlignRows(const BYTE* source, UINT width, UINT height, UINT& stride);

    // Why the last failing call of this thread failed (the library's message when it was the cause).
    static std::string LastError();
};
