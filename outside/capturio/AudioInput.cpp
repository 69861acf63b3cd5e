/*
 * Captures sound from the default ALSA device. Start checks the format, opens the device
 * non-blocking, sets interleaved parameters and starts a thread running Run. Run waits for data,
 * reads blocks of about a tenth of a second and hands them to the sink. Stop sets the flag, joins
 * the thread and closes the device. Start and the destructor both call Stop first, so one instance
 * runs at most one stream.
 */
#include "outside/capturio/AudioInput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace capturio {

namespace {

// ALSA reports a missing card on stderr by default; here that is an ordinary answer.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The function-local static runs the lambda once even when called from several threads, so the
// handler is installed a single time for the process.
void SilenceAlsa() {
    static const bool done = [] {
        snd_lib_error_set_handler(QuietAlsa);
        return true;
    }();
    (void)done;
}

} // namespace

CAudioInput::~CAudioInput() {
    Stop();
}

bool CAudioInput::Start(const AudioFormat& format, Sink sink) {
    Stop();
    SilenceAlsa();
    // The format is checked before the device is opened: 1 or 2 channels, 1000 to 192000 Hz, and 8
    // or 16 bits.
    if (format.channels < 1 || format.channels > 2 || format.sampleRate < 1000 ||
        format.sampleRate > 192000 || (format.bitsPerSample != 8 && format.bitsPerSample != 16))
        return false;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The argument 1 lets ALSA resample, and 500000 µs asks for half a second of latency. A device
    // that refuses these settings or will not start is closed again, so nothing stays open.
    if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(format.channels), static_cast<unsigned>(format.sampleRate),
                           1, 500000) < 0 ||
        snd_pcm_start(pcm) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    m_pcm = pcm;
    m_format = format;
    m_sink = std::move(sink);
    // Stop left m_stop true; it must be false before the thread starts or Run would return at
    // once.
    m_stop = false;
    m_thread = std::thread(&CAudioInput::Run, this);
    return true;
}

void CAudioInput::Stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_pcm) {
        snd_pcm_close(static_cast<snd_pcm_t*>(m_pcm));
        m_pcm = nullptr;
    }
}

void CAudioInput::Run() {
    auto* pcm = static_cast<snd_pcm_t*>(m_pcm);
    // A block is a tenth of a second of frames, at least 1; e.g. 11025 Hz gives 1102 frames. A
    // frame is 1 byte at mono 8-bit and 4 bytes at stereo 16-bit.
    const int block = std::max(1, m_format.sampleRate / 10);
    const int frameBytes = m_format.channels * m_format.bitsPerSample / 8;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(block) * frameBytes);
    while (!m_stop) {
        // snd_pcm_wait waits at most 100 ms, so m_stop is checked at least that often. An error
        // such as an overrun goes to snd_pcm_recover, and the loop ends only when recovery fails.
        if (int ready = snd_pcm_wait(pcm, 100); ready < 0) {
            if (snd_pcm_recover(pcm, ready, 1) < 0)
                break;
            continue;
        }
        snd_pcm_sframes_t got = snd_pcm_readi(pcm, buffer.data(), static_cast<snd_pcm_uframes_t>(block));
        // In non-blocking mode, a read with no data gives -EAGAIN; after a wait timeout the loop
        // simply tries again.
        if (got == -EAGAIN)
            continue;
        if (got < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(got), 1) < 0)
                break;
            continue;
        }
        // got counts frames and can be less than a block. The sink runs on this thread, and the
        // buffer is valid only during the call because the next read reuses it.
        if (got > 0)
            m_sink(buffer.data(), static_cast<int>(got));
    }
}

int CAudioInput::DeviceCount() {
    return static_cast<int>(DeviceNames().size());
}

// Walks every card and every capture device on it. A card whose control interface cannot be opened
// is skipped, and one whose info cannot be read is named by its "hw:N" string.
std::vector<std::string> CAudioInput::DeviceNames() {
    SilenceAlsa();
    std::vector<std::string> names;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        const std::string hw = "hw:" + std::to_string(card);
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, hw.c_str(), 0) < 0)
            continue;
        snd_ctl_card_info_t* cardInfo = nullptr;
        snd_ctl_card_info_alloca(&cardInfo);
        std::string cardName =
            snd_ctl_card_info(ctl, cardInfo) >= 0 ? snd_ctl_card_info_get_name(cardInfo) : hw;
        snd_pcm_info_t* info = nullptr;
        snd_pcm_info_alloca(&info);
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            snd_pcm_info_set_device(info, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info, SND_PCM_STREAM_CAPTURE);
            // Devices without a capture stream fail snd_ctl_pcm_info and are left out.
            if (snd_ctl_pcm_info(ctl, info) >= 0)
                names.push_back(cardName + ": " + snd_pcm_info_get_name(info) + " (" + hw + "," +
                                std::to_string(device) + ")");
        }
        snd_ctl_close(ctl);
    }
    return names;
}

} // namespace capturio
