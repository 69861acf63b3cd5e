/*
 * Records frames, and optionally sound, into one AVI file. Open builds the video stream, its
 * compression and the optional audio stream, sets the frame format, and only then publishes the
 * file under m_lock. AddFrame on the caller's thread and AddSamples on the sound thread write
 * under that same lock. Close stops the sound first, so no samples arrive after the file is
 * finished.
 */
#include "outside/capturio/AviRecorder.h"

#include <algorithm>
#include <cstdint>

namespace capturio {

CAviRecorder::CAviRecorder() = default;

CAviRecorder::~CAviRecorder() {
    Close();
}

bool CAviRecorder::Open(const std::string& path, int width, int height, double fps,
                        const AudioFormat* audio) {
    // Any earlier file is finished first. If a later step fails, the half-built file is destroyed
    // with its unique_ptr and nothing is published.
    Close();
    if (width < 2 || height < 2 || !(fps > 0.0) || path.empty())
        return false;
    auto file = std::make_unique<platform::CAviFile>();
    if (!file->Open(path))
        return false;
    // A fractional rate (29.97) is kept as rate / scale.
    platform::AviStreamHeader header;
    header.handler = 'X' | 'V' << 8 | 'I' << 16 | static_cast<DWORD>('D') << 24;
    platform::SetFrameRate(header, fps);
    header.width = width;
    header.height = height;
    if (!file->CreateStream(header))
        return false;
    platform::AviCompressOptions options;
    options.keyEvery = 12;
    options.keyFramesOnlyEvery = false;
    // About 0.15 bits per pixel and frame, kept between 2e5 and 8e6; e.g. 640 x 480 at 30 fps
    // gives 1,382,400.
    options.bitRate = static_cast<std::int64_t>(std::min(8e6, std::max(2e5, 0.15 * width * height * fps)));
    options.scaler = platform::AviScaler::Bilinear;
    if (!file->MakeCompressedStream(options))
        return false;
    // Sound only when a device format is given and the stream can be made; the clip goes on without
    // it otherwise.
    bool withAudio = false;
    if (audio) {
        platform::AviAudioFormat format;
        format.channels = audio->channels;
        format.sampleRate = audio->sampleRate;
        // Any sample size other than 8 is recorded as 16-bit.
        format.bitsPerSample = audio->bitsPerSample == 8 ? 8 : 16;
        withAudio = file->CreateAudioStream(format);
    }
    // Capture frames: bottom-up rows of width * 3 bytes, no padding.
    if (!file->SetFormat(width, height, 24, true, static_cast<std::size_t>(width) * 3))
        return false;
    {
        std::lock_guard lock(m_lock);
        m_file = std::move(file);
        m_width = width;
        m_height = height;
    }
    // m_hasAudio is true only when the device really started. The sound thread calls AddSamples,
    // so it is started only after m_file is set.
    m_hasAudio = false;
    if (withAudio)
        m_hasAudio = m_audio.Start(
            *audio, [this](const std::uint8_t* samples, int frames) { AddSamples(samples, frames); });
    return true;
}

void CAviRecorder::AddFrame(const BYTE* frame, int width, int height, double seconds) {
    std::lock_guard lock(m_lock);
    // The stream's frame size is fixed at Open, so frames of another size are dropped rather than
    // written.
    if (!m_file || !frame || width != m_width || height != m_height)
        return;
    m_file->WriteAt(frame, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, seconds);
}

void CAviRecorder::AddSamples(const std::uint8_t* samples, int frames) {
    std::lock_guard lock(m_lock);
    if (m_file)
        m_file->WriteAudio(samples, frames);
}

void CAviRecorder::Close() {
    // Stopped before the lock is taken because the sound thread may be waiting for m_lock inside
    // AddSamples, and joining it while holding the lock would never return.
    m_audio.Stop();
    std::lock_guard lock(m_lock);
    if (!m_file)
        return;
    m_file->Close();
    m_file.reset();
    m_hasAudio = false;
}

} // namespace capturio
