#pragma once
// An AVI file with one video stream, written in the steps of the system's AVI library (open the
// file, create the stream, make its compressed stream, set the frame format, write frames), over
// libavformat, libavcodec and libswscale. The only compressor is MPEG-4 part 2, written with the
// stream's four-character code (XVID); each step answers false when it fails, so that callers can
// report the step.

#include "platform/WinTypes.h"

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

namespace Internal {
struct AviState;
}

struct AviStreamHeader {
    DWORD handler = 0; // four characters, the first in the lowest byte
    int rate = 1;      // frames per second (scale 1)
    int width = 0;
    int height = 0;
    std::string name; // the stream's title
};

class CAviFile {
public:
    CAviFile();
    ~CAviFile();
    CAviFile(const CAviFile&) = delete;
    CAviFile& operator=(const CAviFile&) = delete;

    // Creates (or replaces) the file.
    bool Open(const std::string& path);
    bool CreateStream(const AviStreamHeader& header);
    // Finds the encoder of the handler's codec and sets a key frame every keyEvery frames.
    bool MakeCompressedStream(int keyEvery);
    // Frames of width x height at 24 or 32 bits per pixel, rows top-down (bottomUp false) or as
    // a device-independent bitmap stores them (bottom-up); writes the file's header.
    bool SetFormat(int width, int height, int bits, bool bottomUp);
    // One frame of the format's size at the next position.
    bool Write(const BYTE* bits, std::size_t size);
    // Finishes the file (flushes the encoder, writes the index). Safe to call again.
    void Close();

    // Tests: the encoder lookup fails while this is set.
    static void SetEncoderMissing(bool missing);

private:
    std::unique_ptr<Internal::AviState> m_state;
};

} // namespace platform
