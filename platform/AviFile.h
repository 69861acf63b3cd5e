#pragma once
// An AVI file with one video stream and, when asked for, one PCM sound stream, written in the steps
// of the system's AVI library (open the file, create the stream, make its compressed stream, set the
// frame format, write frames), over libavformat, libavcodec and libswscale, which are loaded when the
// first file is opened (Open fails, saying which library is missing, when they cannot be). The only
// compressor is MPEG-4 part 2, written with the stream's four-character code (XVID); each step answers
// false when it fails, so that callers can report the step. The player's export and the camera's clip
// recorder both write through it. One thread at a time: a caller that writes sound from another thread
// locks.

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace Internal {
struct AviState;
}

struct AviStreamHeader {
    DWORD handler = 0; // four characters, the first in the lowest byte
    // rate / scale frames per second (the stream header's dwRate and dwScale).
    DWORD rate = 1;
    DWORD scale = 1;
    int width = 0;
    int height = 0;
    std::string name; // the stream's title; none when empty
};

// rate / scale nearest to fps, with scale at most 100000 (29.97 gives 2997 / 100); 1 / 1 when the
// codec libraries cannot be loaded.
void SetFrameRate(AviStreamHeader& header, double fps);

// How frames are converted to the encoder's picture format.
enum class AviScaler { Bicubic, Bilinear };

struct AviCompressOptions {
    int keyEvery = 1;               // a key frame every keyEvery frames
    bool keyFramesOnlyEvery = true; // none added at scene changes
    std::int64_t bitRate = 0;       // bits per second; 0 leaves the encoder's default
    AviScaler scaler = AviScaler::Bicubic;
};

struct AviAudioFormat {
    int channels = 1;
    int sampleRate = 11025;
    int bitsPerSample = 8; // 8 (unsigned) or 16 (signed, little-endian)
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
    // Finds the encoder of the handler's codec and sets a key frame every keyEvery frames, exactly.
    bool MakeCompressedStream(int keyEvery);
    bool MakeCompressedStream(const AviCompressOptions& options);
    // A sound stream beside the video, before SetFormat. False when the sound cannot be had: without
    // a stream made the file goes on without sound; a stream left half made fails SetFormat.
    bool CreateAudioStream(const AviAudioFormat& format);
    // Frames of width x height at 24 or 32 bits per pixel, rows top-down (bottomUp false) or
    // bottom-up, each rowBytes long (0: as a device-independent bitmap stores them, 24-bit rows
    // padded to 4 bytes); writes the file's header.
    bool SetFormat(int width, int height, int bits, bool bottomUp, std::size_t rowBytes = 0);
    // One frame of the format's size at the next position.
    bool Write(const BYTE* bits, std::size_t size);
    // The same from a JPEG's own full-range 4:2:0 planes (Y, Cb, Cr; the chroma planes half the
    // width and height, rounded up), each row strides[i] bytes apart: a decoder's output goes to the
    // encoder without a round trip through RGB.
    bool WriteFullRangeYuv420(const BYTE* const planes[3], const int strides[3]);
    // One frame at the position of its time since the start (rounded to the nearest frame of the
    // rate). A frame whose position is not after the last one written is left out (false); a gap
    // before it plays as the frame before.
    bool WriteAt(const BYTE* bits, std::size_t size, double seconds);
    // Interleaved samples; frames = samples per channel.
    bool WriteAudio(const std::uint8_t* samples, int frames);
    // Finishes the file (flushes the encoders, writes the index). Safe to call again.
    void Close();

    // Tests: the encoder lookup fails while this is set.
    static void SetEncoderMissing(bool missing);

private:
    bool WriteFrame(const BYTE* bits, std::size_t size, std::int64_t position);

    std::unique_ptr<Internal::AviState> m_state;
};

} // namespace platform
