/*
 * Plays PCM sound through ALSA. A WAV file read into memory and parsed, or a tone built in code,
 * becomes a Wave, which Play hands to a Pcm opened non-blocking for that wave's format. A
 * synchronous sound plays on the caller's thread while the Player mutex is held. An asynchronous
 * one moves the Pcm to a thread kept in the single Player, whose stop flag lets a new sound or
 * StopSound end and join it before the next device open.
 */
#include "platform/Sound.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kMaxWaveBytes = 64u * 1024u * 1024u;

// A decoded sound in the form snd_pcm_set_params and snd_pcm_writei take; frameBytes counts bytes
// per frame over all channels, e.g. 2 channels of 16 bits give 4.
struct Wave {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned frameBytes = 0;
    std::string data; // interleaved samples
};

std::uint32_t Le32(const char* p) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

std::uint16_t Le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                             << 8);
}

// RIFF/WAVE with a PCM format chunk (plain, or WAVE_FORMAT_EXTENSIBLE holding PCM) and a data chunk.
bool ParseWave(const std::string& file, Wave& wave) {
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0)
        return false;
    bool haveFormat = false;
    unsigned bits = 0;
    std::size_t pos = 12;
    // Walks chunks: each is a 4-byte id, a 4-byte little-endian size and a body padded to even
    // length; chunks other than fmt and data are skipped.
    while (pos + 8 <= file.size()) {
        std::string_view id(file.data() + pos, 4);
        std::size_t size = Le32(file.data() + pos + 4);
        std::size_t body = pos + 8;
        std::size_t avail = file.size() - body;
        if (id == "fmt ") {
            if (size < 16 || size > avail)
                return false;
            const char* f = file.data() + body;
            unsigned tag = Le16(f);
            wave.channels = Le16(f + 2);
            wave.rate = Le32(f + 4);
            bits = Le16(f + 14);
            // For WAVE_FORMAT_EXTENSIBLE the real tag is read from byte 24 of the chunk; a chunk
            // shorter than 40 bytes keeps 0xFFFE and is refused below.
            if (tag == 0xFFFE && size >= 40)
                tag = Le16(f + 24); // the sub-format's first two bytes
            if (tag != 1)
                return false;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return false;
            wave.data.assign(file, body, std::min(size, avail)); // a cut-off file plays what it has
            break;
        }
        // An odd size is followed by one pad byte. A size larger than what remains pushes pos past
        // the end and ends the loop.
        pos = body + size + (size & 1);
    }
    if (!haveFormat || wave.channels < 1 || wave.channels > 8 || wave.rate < 1000 || wave.rate > 384000)
        return false;
    switch (bits) {
    case 8:
        wave.format = SND_PCM_FORMAT_U8;
        break;
    case 16:
        wave.format = SND_PCM_FORMAT_S16_LE;
        break;
    case 24:
        wave.format = SND_PCM_FORMAT_S24_3LE;
        break;
    case 32:
        wave.format = SND_PCM_FORMAT_S32_LE;
        break;
    default:
        return false;
    }
    wave.frameBytes = wave.channels * bits / 8;
    // Drops a trailing partial frame: 1001 bytes of 16-bit stereo (4-byte frames) keep 1000.
    // Channels of at least 1 and bits of at least 8 keep frameBytes above 0 here; a file whose
    // data chunk is missing or empty ends with false.
    wave.data.resize(wave.data.size() - wave.data.size() % wave.frameBytes);
    return !wave.data.empty();
}

// A mono 16-bit tone sequence: each part is (frequency in Hz, 0 for silence; milliseconds).
std::shared_ptr<const Wave> Tones(std::initializer_list<std::pair<double, int>> parts, double noise = 0) {
    auto wave = std::make_shared<Wave>();
    wave->format = SND_PCM_FORMAT_S16_LE;
    wave->channels = 1;
    wave->rate = 22050;
    wave->frameBytes = 2;
    unsigned seed = 12345;
    for (auto [freq, ms] : parts) {
        // Each part gives rate*ms/1000 samples, e.g. 150 ms at 22050 Hz is 3307 frames, the
        // fraction dropped.
        int n = wave->rate * ms / 1000;
        for (int i = 0; i < n; ++i) {
            // The amplitude rises from 0 over the first 200 samples of each part and falls over
            // the last 200.
            double fade = std::min(1.0, std::min(i, n - i) / 200.0);
            double v = freq > 0 ? std::sin(2 * M_PI * freq * i / wave->rate) : 0;
            if (noise > 0) {
                // A fixed seed makes the noise the same on every build of the sound; the noise
                // share decays with exp(-6 i/n) across each part.
                seed = seed * 1103515245u + 12345u;
                v = v * (1 - noise) +
                    noise * (static_cast<int>(seed >> 16 & 0x7fff) / 16384.0 - 1.0) * std::exp(-6.0 * i / n);
            }
            // Tone and noise are blended so |v| stays at most 1, and with fade at most 1 the
            // sample stays within ±12000, inside int16.
            auto s = static_cast<std::int16_t>(v * fade * 12000);
            wave->data.push_back(static_cast<char>(s & 0xff));
            wave->data.push_back(static_cast<char>((s >> 8) & 0xff));
        }
    }
    return wave;
}

// Two soft bell strokes a fifth apart, 1.1 s of unsigned 8-bit mono.
std::shared_ptr<const Wave> Chime() {
    auto wave = std::make_shared<Wave>();
    wave->format = SND_PCM_FORMAT_U8;
    wave->channels = 1;
    wave->rate = 22050;
    wave->frameBytes = 1;
    // 1100 ms at 22050 Hz gives 24255 samples; n*4/11 is sample 8820, which is 0.4 s.
    const int n = static_cast<int>(wave->rate) * 1100 / 1000;
    const int second = n * 4 / 11; // the second stroke at 0.4 s
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / wave->rate;
        double v = std::sin(2 * M_PI * 784 * t) * std::exp(-4.0 * t);
        if (i >= second) {
            const double u = static_cast<double>(i - second) / wave->rate;
            v = 0.5 * v + 0.6 * std::sin(2 * M_PI * 1175 * u) * std::exp(-4.5 * u);
        }
        const double attack = std::min(1.0, i / 100.0);
        // Unsigned 8-bit silence is 128; |v| stays below 1.1 after the second stroke, so samples
        // stay within 128±99, inside 0..255.
        wave->data.push_back(
            static_cast<char>(static_cast<unsigned char>(128 + std::lround(v * attack * 90))));
    }
    return wave;
}

std::shared_ptr<const Wave> Resource(int id) {
    // Function-local statics build each sound once on first use, the language guaranteeing a
    // single initialisation even when threads race.
    static const auto chime = Chime();
    static const auto shutter = Tones({{1800, 25}, {0, 40}, {1200, 60}}, 0.8);
    static const auto alarm = Tones({{880, 180}, {660, 180}, {880, 180}, {660, 180}});
    switch (id) {
    case kSoundShutter:
        return shutter;
    case kSoundAlarm:
        return alarm;
    case kSoundRemoteRequest:
        return chime;
    default:
        return nullptr;
    }
}

std::shared_ptr<const Wave> Beep() {
    static const auto beep = Tones({{880, 150}});
    return beep;
}

void Silent(const char*, int, const char*, int, const char*, ...) {}

// An open device set up for one wave. Opening never waits: a missing or busy device fails at once.
class Pcm {
public:
    ~Pcm() {
        if (m_pcm)
            snd_pcm_close(m_pcm);
    }
    bool Open(const Wave& wave) {
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(Silent); });
        const char* device = std::getenv("CORVANTA_SOUND_DEVICE");
        if (!device || !*device)
            device = "default";
        // SND_PCM_NONBLOCK makes a busy device fail here at once; it also makes writes answer
        // -EAGAIN, which Play waits out.
        if (snd_pcm_open(&m_pcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            m_pcm = nullptr;
            return false;
        }
        // The two trailing arguments allow ALSA to resample (1) and ask for 200000 µs of latency.
        // On failure m_pcm stays set and the destructor closes it.
        return snd_pcm_set_params(m_pcm, wave.format, SND_PCM_ACCESS_RW_INTERLEAVED, wave.channels, wave.rate,
                                  1, 200000) >= 0;
    }
    // Writes the whole wave and lets it play out; ends early when stop is set, and gives up when
    // the device takes no data for a while.
    bool Play(const Wave& wave, const std::atomic<bool>& stop) {
        using Clock = std::chrono::steady_clock;
        const char* p = wave.data.data();
        snd_pcm_uframes_t left = wave.data.size() / wave.frameBytes;
        auto lastProgress = Clock::now();
        while (left > 0 && !stop.load()) {
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, p, std::min<snd_pcm_uframes_t>(left, 4096));
            // A full buffer: waits up to 100 ms for room, and gives up when no frame was accepted
            // for 2 s.
            if (n == -EAGAIN) {
                if (Clock::now() - lastProgress > std::chrono::seconds(2))
                    return false;
                snd_pcm_wait(m_pcm, 100);
                continue;
            }
            if (n < 0) {
                // Other errors, such as an underrun, go to snd_pcm_recover with its silent flag
                // set; a failed recovery ends playback with false.
                if (snd_pcm_recover(m_pcm, static_cast<int>(n), 1) < 0)
                    return false;
                continue;
            }
            p += n * wave.frameBytes;
            left -= static_cast<snd_pcm_uframes_t>(n);
            lastProgress = Clock::now();
        }
        if (stop.load()) {
            snd_pcm_drop(m_pcm);
            return true;
        }
        // Let what was written play out, within its own length and a margin.
        auto until = Clock::now() + std::chrono::milliseconds(400);
        snd_pcm_sframes_t delay = 0;
        // The deadline grows with what is still queued: 400 ms plus delay in milliseconds, e.g.
        // 11025 frames left at 22050 Hz add 500 ms.
        while (!stop.load() && Clock::now() < until + std::chrono::milliseconds(delay * 1000 / wave.rate)) {
            if (snd_pcm_delay(m_pcm, &delay) < 0 || delay <= 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        snd_pcm_drop(m_pcm);
        return true;
    }

private:
    snd_pcm_t* m_pcm = nullptr;
};

// The asynchronous sound that plays now, if any.
struct Player {
    std::mutex mutex;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> stop;

    // Needs mutex held: sets the flag, then joins, so at most one asynchronous sound thread exists
    // at any time.
    void StopLocked() {
        if (stop)
            stop->store(true);
        if (thread.joinable())
            thread.join();
        stop.reset();
    }
};

Player& TheSound() {
    static Player* player = new Player; // its thread may still play while static objects go
    return *player;
}

bool Play(std::shared_ptr<const Wave> wave, bool async) {
    if (!wave)
        return false;
    Player& player = TheSound();
    std::lock_guard lock(player.mutex);
    // Stops any running sound first, for synchronous calls too; a synchronous sound keeps the
    // mutex for its whole length, so StopSound and other sounds wait until it ends.
    player.StopLocked();
    auto pcm = std::make_unique<Pcm>();
    if (!pcm->Open(*wave))
        return false;
    if (!async) {
        // Its flag is local and never set, so nothing but its own end or a device failure stops a
        // synchronous sound.
        std::atomic<bool> never{false};
        return pcm->Play(*wave, never);
    }
    player.stop = std::make_shared<std::atomic<bool>>(false);
    // The thread owns the Pcm and shares the Wave and the flag, so what it uses stays alive after
    // Player lets go of its copy.
    player.thread =
        std::thread([wave, pcm = std::move(pcm), stop = player.stop] { pcm->Play(*wave, *stop); });
    return true;
}

} // namespace

bool PlaySoundFile(const std::string& path, bool async) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string file;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        file.append(buf, static_cast<std::size_t>(in.gcount()));
        if (file.size() > kMaxWaveBytes)
            return false;
    }
    auto wave = std::make_shared<Wave>();
    if (!ParseWave(file, *wave))
        return false;
    return Play(wave, async);
}

bool PlaySoundResource(int id, bool async) {
    return Play(Resource(id), async);
}

void StopSound() {
    Player& player = TheSound();
    std::lock_guard lock(player.mutex);
    player.StopLocked();
}

bool MessageBeep(UINT) {
    return Play(Beep(), true);
}

} // namespace platform
