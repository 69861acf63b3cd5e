#pragma once
// CAviClipWriter: one AVI file being written, opened on the first frame (whose size it keeps) and
// finished on Release. A failure on the way to the first frame is shown in a box captioned "Error",
// closes the writer and answers E_FAIL.

#include "platform/AviFile.h"
#include "platform/WinTypes.h"

#include <string>

class QImage;

class CAviClipWriter {
public:
    // codec: four characters ("XVID"); rate in frames per second; a key frame every keyEvery frames.
    CAviClipWriter(const std::string& path, const char* codec, int rate, int keyEvery);
    ~CAviClipWriter();
    CAviClipWriter(const CAviClipWriter&) = delete;
    CAviClipWriter& operator=(const CAviClipWriter&) = delete;

    // A picture (any format; drawn over opaque black). S_OK, or E_FAIL.
    LONG AppendBitmap(const QImage& image);
    // A JPEG's full-range 4:2:0 planes (as platform::CAviFile::WriteFullRangeYuv420 takes them) of a
    // width x height picture: written as AppendBitmap writes the same picture decoded. S_OK, or E_FAIL.
    LONG AppendYuv420(int width, int height, const BYTE* const planes[3], const int strides[3]);
    // Raw bottom-up rows of bits (24 or 32) per pixel. A frame larger than the first is not written
    // (1); S_OK, or E_FAIL.
    LONG AppendRaw(int width, int height, const BYTE* bits, int bitsPerPixel);
    void Release();

private:
    enum class State { Closed, First, Usual };
    LONG Fail(const char* text, UINT icon);
    LONG OpenFor(int width, int height, int bits, bool bottomUp, bool raw);

    std::string m_path;
    DWORD m_handler = 0;
    int m_rate = 1;
    int m_keyEvery = 1;
    State m_state = State::First;
    platform::CAviFile m_file;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
};
