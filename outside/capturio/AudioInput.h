#pragma once
// Sound from the default ALSA capture device, delivered in blocks of about 100 ms on a thread of
// its own. A machine without a capture device simply fails to open.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace capturio {

struct AudioFormat {
    int channels = 1;
    int sampleRate = 11025;
    int bitsPerSample = 8; // 8 (unsigned) or 16 (signed, little-endian)
};

class CAudioInput {
public:
    // samples: interleaved, frames: samples per channel.
    using Sink = std::function<void(const std::uint8_t* samples, int frames)>;

    ~CAudioInput();
    bool Start(const AudioFormat& format, Sink sink);
    void Stop();

    // The number of capture devices of the machine's sound cards.
    static int DeviceCount();
    // Their names, card by card and device by device: "<card name>: <device name> (hw:C,D)".
    static std::vector<std::string> DeviceNames();

private:
    void Run();

    void* m_pcm = nullptr;
    AudioFormat m_format;
    Sink m_sink;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace capturio
