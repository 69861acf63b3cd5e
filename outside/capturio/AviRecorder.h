#pragma once
// Writes the preview to an AVI file through the suite's AVI layer: MPEG-4 video tagged XVID (a key
// frame every 12, presentation times from the capture clock), and PCM sound from the default
// capture device when asked for and present (no sound device is not an error for the video).

#include "outside/capturio/AudioInput.h"
#include "platform/AviFile.h"
#include "platform/WinTypes.h"

#include <memory>
#include <mutex>
#include <string>

namespace capturio {

class CAviRecorder {
public:
    CAviRecorder();
    ~CAviRecorder();
    CAviRecorder(const CAviRecorder&) = delete;
    CAviRecorder& operator=(const CAviRecorder&) = delete;

    // Creates the file for frames of width x height at fps; with sound when audio is given.
    bool Open(const std::string& path, int width, int height, double fps, const AudioFormat* audio);
    // One bottom-up BGR frame taken seconds after Open; frames of another size are left out, and
    // so are frames that come sooner than the rate allows. Late ones leave a gap that the file
    // records as repeated frames.
    void AddFrame(const BYTE* frame, int width, int height, double seconds);
    // Finishes the file. Safe to call more than once.
    void Close();
    bool HasAudio() const { return m_hasAudio; }

private:
    void AddSamples(const std::uint8_t* samples, int frames);

    std::unique_ptr<platform::CAviFile> m_file;
    int m_width = 0; // of the frames recorded
    int m_height = 0;
    std::mutex m_lock; // the file is shared by the video and the sound thread
    CAudioInput m_audio;
    bool m_hasAudio = false;
};

} // namespace capturio
