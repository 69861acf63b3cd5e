#include "outside/capturio/AviRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace capturio {

namespace Internal {

struct AviState {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    int width = 0; // of the incoming frames
    int height = 0;
    double fps = 30.0;
    std::int64_t lastPts = -1;
    std::int64_t audioSamples = 0;
    int audioFrameBytes = 0;
    bool headerWritten = false;

    ~AviState() {
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Hands every packet the encoder has ready to the muxer.
    void Drain(AVCodecContext* codec, AVStream* stream) {
        while (avcodec_receive_packet(codec, packet) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    }
};

} // namespace Internal

CAviRecorder::CAviRecorder() = default;

CAviRecorder::~CAviRecorder() {
    Close();
}

bool CAviRecorder::Open(const std::string& path, int width, int height, double fps,
                        const AudioFormat* audio) {
    Close();
    if (width < 2 || height < 2 || !(fps > 0.0) || path.empty())
        return false;
    auto s = std::make_unique<Internal::AviState>();
    s->width = width;
    s->height = height;
    s->fps = fps;
    if (avformat_alloc_output_context2(&s->format, nullptr, "avi", path.c_str()) < 0 || !s->format)
        return false;

    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!mpeg4)
        return false;
    s->video = avcodec_alloc_context3(mpeg4);
    // The encoder needs even sizes; an odd last row or column is left out.
    s->video->width = width & ~1;
    s->video->height = height & ~1;
    s->video->pix_fmt = AV_PIX_FMT_YUV420P;
    s->video->time_base = av_inv_q(av_d2q(fps, 100000));
    s->video->framerate = av_d2q(fps, 100000);
    s->video->gop_size = 12;
    s->video->max_b_frames = 0;
    s->video->bit_rate = static_cast<std::int64_t>(std::min(8e6, std::max(2e5, 0.15 * width * height * fps)));
    s->video->codec_tag = MKTAG('X', 'V', 'I', 'D');
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
        s->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s->video, mpeg4, nullptr) < 0)
        return false;
    s->videoStream = avformat_new_stream(s->format, nullptr);
    if (!s->videoStream)
        return false;
    avcodec_parameters_from_context(s->videoStream->codecpar, s->video);
    s->videoStream->codecpar->codec_tag = MKTAG('X', 'V', 'I', 'D');
    s->videoStream->time_base = s->video->time_base;

    s->scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, s->video->width, s->video->height,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    s->picture = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->scaler || !s->picture || !s->packet)
        return false;
    s->picture->format = AV_PIX_FMT_YUV420P;
    s->picture->width = s->video->width;
    s->picture->height = s->video->height;
    if (av_frame_get_buffer(s->picture, 0) < 0)
        return false;

    // Sound only when a device answers; the clip goes on without it otherwise.
    bool withAudio = false;
    if (audio) {
        const AVCodecID id = audio->bitsPerSample == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
        const AVCodec* pcm = avcodec_find_encoder(id);
        if (pcm) {
            s->audio = avcodec_alloc_context3(pcm);
            s->audio->sample_fmt = audio->bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
            s->audio->sample_rate = audio->sampleRate;
            av_channel_layout_default(&s->audio->ch_layout, audio->channels);
            s->audio->time_base = {1, audio->sampleRate};
            s->audioFrameBytes = audio->channels * audio->bitsPerSample / 8;
            withAudio = avcodec_open2(s->audio, pcm, nullptr) >= 0;
        }
        if (withAudio) {
            s->audioStream = avformat_new_stream(s->format, nullptr);
            withAudio =
                s->audioStream && avcodec_parameters_from_context(s->audioStream->codecpar, s->audio) >= 0;
            if (s->audioStream)
                s->audioStream->time_base = s->audio->time_base;
        }
        if (!withAudio && s->audioStream)
            return false; // a half-made stream would spoil the file
    }

    if (!(s->format->oformat->flags & AVFMT_NOFILE) &&
        avio_open(&s->format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(s->format, nullptr) < 0)
        return false;
    s->headerWritten = true;
    {
        std::lock_guard lock(m_lock);
        m_state = std::move(s);
    }
    m_hasAudio = false;
    if (withAudio)
        m_hasAudio = m_audio.Start(
            *audio, [this](const std::uint8_t* samples, int frames) { AddSamples(samples, frames); });
    return true;
}

void CAviRecorder::AddFrame(const BYTE* frame, int width, int height, double seconds) {
    std::lock_guard lock(m_lock);
    Internal::AviState* s = m_state.get();
    if (!s || width != s->width || height != s->height)
        return;
    std::int64_t pts = std::llround(seconds * s->fps);
    if (pts <= s->lastPts)
        return;
    if (av_frame_make_writable(s->picture) < 0)
        return;
    // Bottom-up rows: start at the last row and walk backwards.
    const int stride = s->width * 3;
    const std::uint8_t* source[1] = {frame + static_cast<std::size_t>(stride) * (s->height - 1)};
    const int strides[1] = {-stride};
    sws_scale(s->scaler, source, strides, 0, s->height, s->picture->data, s->picture->linesize);
    s->picture->pts = pts;
    s->lastPts = pts;
    if (avcodec_send_frame(s->video, s->picture) == 0)
        s->Drain(s->video, s->videoStream);
}

void CAviRecorder::AddSamples(const std::uint8_t* samples, int frames) {
    std::lock_guard lock(m_lock);
    Internal::AviState* s = m_state.get();
    if (!s || !s->audio)
        return;
    AVFrame* f = av_frame_alloc();
    if (!f)
        return;
    f->format = s->audio->sample_fmt;
    f->nb_samples = frames;
    f->sample_rate = s->audio->sample_rate;
    av_channel_layout_copy(&f->ch_layout, &s->audio->ch_layout);
    if (av_frame_get_buffer(f, 0) == 0) {
        std::memcpy(f->data[0], samples, static_cast<std::size_t>(frames) * s->audioFrameBytes);
        f->pts = s->audioSamples;
        s->audioSamples += frames;
        if (avcodec_send_frame(s->audio, f) == 0)
            s->Drain(s->audio, s->audioStream);
    }
    av_frame_free(&f);
}

void CAviRecorder::Close() {
    m_audio.Stop();
    std::lock_guard lock(m_lock);
    Internal::AviState* s = m_state.get();
    if (!s)
        return;
    if (avcodec_send_frame(s->video, nullptr) == 0)
        s->Drain(s->video, s->videoStream);
    if (s->audio && avcodec_send_frame(s->audio, nullptr) == 0)
        s->Drain(s->audio, s->audioStream);
    if (s->headerWritten)
        av_write_trailer(s->format);
    m_state.reset();
    m_hasAudio = false;
}

} // namespace capturio
