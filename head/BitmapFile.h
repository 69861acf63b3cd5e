#pragma once
// BMP files of 24-bit pictures: a 14-byte file header, the 40-byte information header of an
// uncompressed bottom-up picture, then the rows. A file's rows are padded to a multiple of 4 bytes,
// as readers expect; pictures held with rows of a multiple of 4 bytes (every mosaic, a 176-pixel
// frame) are written byte for byte.

#include "platform/WinTypes.h"

#include <string>

// Writes width x height pixels (bottom-up rows of width * 3 bytes, blue-green-red) to path, replacing
// an existing file. False when the file cannot be opened or written; nothing is shown.
bool WriteBitmapFile(const std::string& path, const BYTE* pixels, int width, int height);
