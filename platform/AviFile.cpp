#include "platform/AviFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_encoderMissing{false};
}

namespace Internal {
struct AviState {
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    const AVCodec* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    AviStreamHeader header;
    int keyEvery = 0;
    int width = 0, height = 0, bits = 0;
    bool bottomUp = false;
    bool headerWritten = false;
    std::int64_t next = 0;

    bool Drain() {
        while (avcodec_receive_packet(codec, packet) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
        return true;
    }
    ~AviState() {
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};
} // namespace Internal

CAviFile::CAviFile() = default;

CAviFile::~CAviFile() {
    Close();
}

void CAviFile::SetEncoderMissing(bool missing) {
    g_encoderMissing = missing;
}

bool CAviFile::Open(const std::string& path) {
    m_state = std::make_unique<Internal::AviState>();
    if (avformat_alloc_output_context2(&m_state->format, nullptr, "avi", path.c_str()) < 0 ||
        !m_state->format || avio_open(&m_state->format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        m_state.reset();
        return false;
    }
    return true;
}

bool CAviFile::CreateStream(const AviStreamHeader& header) {
    if (!m_state)
        return false;
    m_state->stream = avformat_new_stream(m_state->format, nullptr);
    if (!m_state->stream)
        return false;
    m_state->header = header;
    m_state->stream->time_base = AVRational{1, header.rate > 0 ? header.rate : 1};
    if (!header.name.empty())
        av_dict_set(&m_state->stream->metadata, "title", header.name.c_str(), 0);
    return true;
}

bool CAviFile::MakeCompressedStream(int keyEvery) {
    if (!m_state || !m_state->stream)
        return false;
    m_state->encoder = g_encoderMissing ? nullptr : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!m_state->encoder)
        return false;
    m_state->codec = avcodec_alloc_context3(m_state->encoder);
    if (!m_state->codec)
        return false;
    m_state->keyEvery = keyEvery > 0 ? keyEvery : 1;
    return true;
}

bool CAviFile::SetFormat(int width, int height, int bits, bool bottomUp) {
    Internal::AviState* s = m_state.get();
    if (!s || !s->codec || width <= 0 || height <= 0 || (bits != 24 && bits != 32))
        return false;
    s->width = width;
    s->height = height;
    s->bits = bits;
    s->bottomUp = bottomUp;
    AVCodecContext* c = s->codec;
    // The encoder needs even sizes; an odd line or column is dropped.
    c->width = width & ~1;
    c->height = height & ~1;
    if (c->width == 0 || c->height == 0)
        return false;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = s->stream->time_base;
    c->framerate = AVRational{s->stream->time_base.den, 1};
    c->gop_size = s->keyEvery;
    c->max_b_frames = 0;
    c->codec_tag = s->header.handler;
    // Key frames exactly every keyEvery frames, none added at scene changes.
    av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, s->encoder, nullptr) < 0)
        return false;
    if (avcodec_parameters_from_context(s->stream->codecpar, c) < 0)
        return false;
    s->stream->codecpar->codec_tag = s->header.handler;
    s->scaler = sws_getContext(width, height, bits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24, c->width,
                               c->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    s->picture = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->scaler || !s->picture || !s->packet)
        return false;
    s->picture->format = c->pix_fmt;
    s->picture->width = c->width;
    s->picture->height = c->height;
    if (av_frame_get_buffer(s->picture, 0) < 0)
        return false;
    if (avformat_write_header(s->format, nullptr) < 0)
        return false;
    s->headerWritten = true;
    return true;
}

bool CAviFile::Write(const BYTE* bits, std::size_t size) {
    Internal::AviState* s = m_state.get();
    if (!s || !s->headerWritten || !bits)
        return false;
    const std::size_t stride = static_cast<std::size_t>(s->width) * (s->bits / 8);
    const std::size_t rowBytes = s->bits == 24 ? (stride + 3) / 4 * 4 : stride;
    if (size < rowBytes * static_cast<std::size_t>(s->height))
        return false;
    if (av_frame_make_writable(s->picture) < 0)
        return false;
    const uint8_t* source[1] = {bits};
    int strides[1] = {static_cast<int>(rowBytes)};
    if (s->bottomUp) {
        source[0] = bits + rowBytes * static_cast<std::size_t>(s->height - 1);
        strides[0] = -static_cast<int>(rowBytes);
    }
    sws_scale(s->scaler, source, strides, 0, s->height, s->picture->data, s->picture->linesize);
    s->picture->pts = s->next++;
    if (avcodec_send_frame(s->codec, s->picture) < 0)
        return false;
    return s->Drain();
}

void CAviFile::Close() {
    Internal::AviState* s = m_state.get();
    if (!s)
        return;
    if (s->headerWritten) {
        if (avcodec_send_frame(s->codec, nullptr) == 0)
            s->Drain();
        av_write_trailer(s->format);
    }
    m_state.reset();
}

} // namespace platform
