/*
 * Drives FFmpeg through the loaded CodecLibraries table. Open makes the AVI muxer context,
 * CreateStream adds the video stream and its time base, MakeCompressedStream picks the MPEG-4
 * encoder, and the optional CreateAudioStream adds a PCM stream. SetFormat then opens the encoder,
 * builds the converter and picture, and writes the header. Each step checks what the previous one
 * left in the single AviState. Frames go in through the scaler (Write, WriteAt) or the range
 * converter (WriteFullRangeYuv420), each stamped with a frame-count pts and drained into the
 * muxer; Close flushes both encoders and writes the trailer before AviState frees everything.
 */
#include "platform/AviFile.h"

#include "platform/CodecLibraries.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
// Checked at each encoder lookup, so a test can make MakeCompressedStream fail while the codec is
// present.
std::atomic<bool> g_encoderMissing{false};

// Full-range (JPEG) samples to the encoder's video range: luma 0-255 to 16-235, chroma to 16-240,
// rounded, in fixed point (16 fraction bits) so that the loop vectorises.
void RangeRows(const BYTE* from, int fromStride, uint8_t* to, int toStride, int width, int height,
               std::uint32_t scale) {
    for (int y = 0; y < height; ++y) {
        const BYTE* in = from + static_cast<std::ptrdiff_t>(y) * fromStride;
        uint8_t* out = to + static_cast<std::ptrdiff_t>(y) * toStride;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>((in[x] * scale + (16u << 16) + (1u << 15)) >> 16);
    }
}
constexpr std::uint32_t kLumaScale = 56284;   // 219 / 255 in 1/65536
constexpr std::uint32_t kChromaScale = 57569; // 224 / 255
} // namespace

namespace Internal {
// Owns every FFmpeg object of one open file; the destructor frees them all whether or not the
// trailer was written.
struct AviState {
    explicit AviState(const CodecLibraries& libraries) : av(&libraries) {}
    const CodecLibraries* av;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    const AVCodec* encoder = nullptr;
    AVStream* audioStream = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    AviStreamHeader header;
    AviCompressOptions options;
    int width = 0, height = 0, bits = 0;
    std::size_t rowBytes = 0;
    bool bottomUp = false;
    bool headerWritten = false;
    bool broken = false; // a stream was left half made
    // The pts of the next video frame in stream time-base units, one unit per frame.
    std::int64_t next = 0;
    // The pts of the next sound frame, counted in samples per channel (time base 1 / sample rate).
    std::int64_t audioSamples = 0;
    // The bytes of one interleaved sample frame: 2 channels of 16 bits give 4.
    int audioFrameBytes = 0;

    // Hands every packet the encoder has ready to the muxer.
    bool Drain(AVCodecContext* from, AVStream* to) {
        bool written = true;
        // Stops when the encoder has nothing ready; one failed write makes the result false, but
        // the remaining packets are still drained.
        while (av->avcodec_receive_packet(from, packet) == 0) {
            // Encoder timestamps are in the codec's time base, while the muxer expects the
            // stream's.
            av->av_packet_rescale_ts(packet, from->time_base, to->time_base);
            packet->stream_index = to->index;
            written = av->av_interleaved_write_frame(format, packet) >= 0 && written;
        }
        return written;
    }
    ~AviState() {
        av->sws_freeContext(scaler);
        av->av_frame_free(&picture);
        av->av_packet_free(&packet);
        av->avcodec_free_context(&codec);
        av->avcodec_free_context(&audio);
        if (format) {
            // avformat_free_context does not close the output, so it is closed here first.
            if (format->pb)
                av->avio_closep(&format->pb);
            av->avformat_free_context(format);
        }
    }
};
} // namespace Internal

void SetFrameRate(AviStreamHeader& header, double fps) {
    // Loads the codec libraries if no file has yet; without them the rate falls back to 1 / 1.
    const Internal::CodecLibraries* av = Internal::Codecs();
    // Example: 29.97 gives 2997 / 100; a zero or negative fps gives a nonpositive fraction and so
    // falls back to 1 / 1.
    const AVRational rate = av ? av->av_d2q(fps, 100000) : AVRational{0, 0};
    header.rate = rate.num > 0 && rate.den > 0 ? static_cast<DWORD>(rate.num) : 1;
    header.scale = rate.num > 0 && rate.den > 0 ? static_cast<DWORD>(rate.den) : 1;
}

CAviFile::CAviFile() = default;

CAviFile::~CAviFile() {
    Close();
}

void CAviFile::SetEncoderMissing(bool missing) {
    g_encoderMissing = missing;
}

bool CAviFile::Open(const std::string& path) {
    m_state.reset();
    std::string why;
    const Internal::CodecLibraries* av = Internal::Codecs(&why);
    if (!av) {
        std::fprintf(stderr, "{ AviFile: cannot write %s: %s }\n", path.c_str(), why.c_str());
        return false;
    }
    m_state = std::make_unique<Internal::AviState>(*av);
    // avio_open creates or truncates the file; on any failure the half-made state is dropped.
    if (av->avformat_alloc_output_context2(&m_state->format, nullptr, "avi", path.c_str()) < 0 ||
        !m_state->format || av->avio_open(&m_state->format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        m_state.reset();
        return false;
    }
    return true;
}

bool CAviFile::CreateStream(const AviStreamHeader& header) {
    // Only one video stream per file.
    if (!m_state || m_state->stream)
        return false;
    const Internal::CodecLibraries* av = m_state->av;
    m_state->stream = av->avformat_new_stream(m_state->format, nullptr);
    if (!m_state->stream)
        return false;
    m_state->header = header;
    // Zero, or a value beyond the int range, falls back to 1.
    const int rate = header.rate > 0 && header.rate <= 0x7FFFFFFF ? static_cast<int>(header.rate) : 1;
    const int scale = header.scale > 0 && header.scale <= 0x7FFFFFFF ? static_cast<int>(header.scale) : 1;
    // The time base is scale / rate seconds, so one tick is one frame: 2997 / 100 gives 100 /
    // 2997.
    m_state->stream->time_base = AVRational{scale, rate};
    if (!header.name.empty())
        av->av_dict_set(&m_state->stream->metadata, "title", header.name.c_str(), 0);
    return true;
}

bool CAviFile::MakeCompressedStream(int keyEvery) {
    AviCompressOptions options;
    options.keyEvery = keyEvery;
    return MakeCompressedStream(options);
}

bool CAviFile::MakeCompressedStream(const AviCompressOptions& options) {
    if (!m_state || !m_state->stream)
        return false;
    const Internal::CodecLibraries* av = m_state->av;
    // The encoder is MPEG-4 part 2 whatever the handler says; the handler only becomes the
    // stream's four-character code in SetFormat.
    m_state->encoder = g_encoderMissing ? nullptr : av->avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!m_state->encoder)
        return false;
    m_state->codec = av->avcodec_alloc_context3(m_state->encoder);
    if (!m_state->codec)
        return false;
    m_state->options = options;
    // A keyEvery of 0 or less becomes 1, which makes every frame a key frame.
    if (m_state->options.keyEvery <= 0)
        m_state->options.keyEvery = 1;
    return true;
}

bool CAviFile::CreateAudioStream(const AviAudioFormat& format) {
    Internal::AviState* s = m_state.get();
    // Refused once the header is written or when a sound stream already exists.
    if (!s || s->headerWritten || s->audio || format.channels <= 0 || format.sampleRate <= 0 ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16))
        return false;
    const Internal::CodecLibraries* av = s->av;
    const bool eight = format.bitsPerSample == 8;
    const AVCodec* pcm = av->avcodec_find_encoder(eight ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE);
    if (!pcm)
        return false;
    s->audio = av->avcodec_alloc_context3(pcm);
    if (!s->audio)
        return false;
    s->audio->sample_fmt = eight ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    s->audio->sample_rate = format.sampleRate;
    av->av_channel_layout_default(&s->audio->ch_layout, format.channels);
    s->audio->time_base = {1, format.sampleRate};
    s->audioFrameBytes = format.channels * format.bitsPerSample / 8;
    if (av->avcodec_open2(s->audio, pcm, nullptr) < 0) {
        av->avcodec_free_context(&s->audio);
        return false;
    }
    s->audioStream = av->avformat_new_stream(s->format, nullptr);
    if (!s->audioStream) {
        av->avcodec_free_context(&s->audio);
        return false;
    }
    s->audioStream->time_base = s->audio->time_base;
    // From here the file holds a stream without parameters, so broken makes SetFormat refuse.
    if (av->avcodec_parameters_from_context(s->audioStream->codecpar, s->audio) < 0) {
        s->broken = true;
        return false;
    }
    return true;
}

bool CAviFile::SetFormat(int width, int height, int bits, bool bottomUp, std::size_t rowBytes) {
    Internal::AviState* s = m_state.get();
    if (!s || !s->codec || s->broken || s->headerWritten || width <= 0 || height <= 0 ||
        (bits != 24 && bits != 32))
        return false;
    const Internal::CodecLibraries* av = s->av;
    const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8);
    if (rowBytes == 0)
        rowBytes = (packed + 3) / 4 * 4;
    // Rows shorter than the pixels they carry are refused, as are row lengths beyond the int that
    // the scaler takes.
    if (rowBytes < packed || rowBytes > 0x7FFFFFFF)
        return false;
    s->width = width;
    s->height = height;
    s->bits = bits;
    s->bottomUp = bottomUp;
    s->rowBytes = rowBytes;
    AVCodecContext* c = s->codec;
    // The encoder needs even sizes; an odd line or column is dropped.
    c->width = width & ~1;
    c->height = height & ~1;
    if (c->width == 0 || c->height == 0)
        return false;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = s->stream->time_base;
    // The frame rate is the inverse of the time base, for example 2997 / 100.
    c->framerate = av_inv_q(s->stream->time_base);
    c->gop_size = s->options.keyEvery;
    // With no B-frames, frames leave the encoder in the order they were sent.
    c->max_b_frames = 0;
    if (s->options.bitRate > 0)
        c->bit_rate = s->options.bitRate;
    c->codec_tag = s->header.handler;
    if (s->options.keyFramesOnlyEvery)
        av->av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    // Follows the output format's flag for putting codec headers in extradata rather than in the
    // stream.
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (av->avcodec_open2(c, s->encoder, nullptr) < 0)
        return false;
    if (av->avcodec_parameters_from_context(s->stream->codecpar, c) < 0)
        return false;
    s->stream->codecpar->codec_tag = s->header.handler;
    const int filter = s->options.scaler == AviScaler::Bilinear ? SWS_BILINEAR : SWS_BICUBIC;
    // Converts the caller's full width x height BGR frames (BGRA at 32 bits) into the even-sized
    // 4:2:0 picture.
    s->scaler = av->sws_getContext(width, height, bits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24, c->width,
                                   c->height, AV_PIX_FMT_YUV420P, filter, nullptr, nullptr, nullptr);
    s->picture = av->av_frame_alloc();
    s->packet = av->av_packet_alloc();
    if (!s->scaler || !s->picture || !s->packet)
        return false;
    s->picture->format = c->pix_fmt;
    s->picture->width = c->width;
    s->picture->height = c->height;
    if (av->av_frame_get_buffer(s->picture, 0) < 0)
        return false;
    // The header is written last, so a failure anywhere above leaves headerWritten false; every
    // write is then refused, and Close skips the trailer.
    if (av->avformat_write_header(s->format, nullptr) < 0)
        return false;
    s->headerWritten = true;
    return true;
}

bool CAviFile::Write(const BYTE* bits, std::size_t size) {
    // Writes at the slot after the last frame written, whether that frame came from Write, WriteAt
    // or the YUV path.
    return m_state && WriteFrame(bits, size, m_state->next);
}

bool CAviFile::WriteFullRangeYuv420(const BYTE* const planes[3], const int strides[3]) {
    Internal::AviState* s = m_state.get();
    if (!s || !s->headerWritten || !planes || !strides)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!planes[i] || strides[i] < (i == 0 ? s->width : (s->width + 1) / 2))
            return false;
    const Internal::CodecLibraries* av = s->av;
    // The encoder may still hold the previous buffer; this gives the frame its own writable copy
    // when it does.
    if (av->av_frame_make_writable(s->picture) < 0)
        return false;
    // The picture has the encoder's even size: an odd last line or column is dropped.
    AVFrame* p = s->picture;
    RangeRows(planes[0], strides[0], p->data[0], p->linesize[0], p->width, p->height, kLumaScale);
    for (int i = 1; i < 3; ++i)
        RangeRows(planes[i], strides[i], p->data[i], p->linesize[i], p->width / 2, p->height / 2,
                  kChromaScale);
    p->pts = s->next;
    s->next += 1;
    if (av->avcodec_send_frame(s->codec, p) < 0)
        return false;
    return s->Drain(s->codec, s->stream);
}

bool CAviFile::WriteAt(const BYTE* bits, std::size_t size, double seconds) {
    Internal::AviState* s = m_state.get();
    if (!s || !std::isfinite(seconds))
        return false;
    const double fps = static_cast<double>(s->stream->time_base.den) / s->stream->time_base.num;
    // At 29.97 fps, 2.0 seconds rounds 59.94 to position 60, which is refused when next is already
    // past 60.
    const std::int64_t position = std::llround(seconds * fps);
    if (position < s->next)
        return false;
    return WriteFrame(bits, size, position);
}

bool CAviFile::WriteFrame(const BYTE* bits, std::size_t size, std::int64_t position) {
    Internal::AviState* s = m_state.get();
    if (!s || !s->headerWritten || !bits)
        return false;
    // The buffer must hold height rows of rowBytes each, padding included.
    if (size < s->rowBytes * static_cast<std::size_t>(s->height))
        return false;
    const Internal::CodecLibraries* av = s->av;
    if (av->av_frame_make_writable(s->picture) < 0)
        return false;
    const uint8_t* source[1] = {bits};
    int strides[1] = {static_cast<int>(s->rowBytes)};
    // Bottom-up rows start at the last row and step back with a negative stride: with height 3 and
    // 304-byte rows the start is bits + 608 and the stride -304.
    if (s->bottomUp) {
        source[0] = bits + s->rowBytes * static_cast<std::size_t>(s->height - 1);
        strides[0] = -static_cast<int>(s->rowBytes);
    }
    av->sws_scale(s->scaler, source, strides, 0, s->height, s->picture->data, s->picture->linesize);
    s->picture->pts = position;
    s->next = position + 1;
    if (av->avcodec_send_frame(s->codec, s->picture) < 0)
        return false;
    return s->Drain(s->codec, s->stream);
}

bool CAviFile::WriteAudio(const std::uint8_t* samples, int frames) {
    Internal::AviState* s = m_state.get();
    if (!s || !s->headerWritten || !s->audio || !samples || frames <= 0)
        return false;
    const Internal::CodecLibraries* av = s->av;
    // A fresh frame per call, sized to exactly this many samples and freed before returning.
    AVFrame* f = av->av_frame_alloc();
    if (!f)
        return false;
    f->format = s->audio->sample_fmt;
    f->nb_samples = frames;
    f->sample_rate = s->audio->sample_rate;
    bool written = false;
    if (av->av_channel_layout_copy(&f->ch_layout, &s->audio->ch_layout) == 0 &&
        av->av_frame_get_buffer(f, 0) == 0) {
        // Both PCM formats are packed, so the interleaved samples go into the one plane as they
        // are.
        std::memcpy(f->data[0], samples, static_cast<std::size_t>(frames) * s->audioFrameBytes);
        // Sound pts run in samples: 11025 frames at 11025 Hz advance it by one second.
        f->pts = s->audioSamples;
        s->audioSamples += frames;
        written = av->avcodec_send_frame(s->audio, f) == 0 && s->Drain(s->audio, s->audioStream);
    }
    av->av_frame_free(&f);
    return written;
}

void CAviFile::Close() {
    Internal::AviState* s = m_state.get();
    if (!s)
        return;
    if (s->headerWritten) {
        const Internal::CodecLibraries* av = s->av;
        // Sending no frame starts the flush, and the drain collects what the encoder still held.
        if (av->avcodec_send_frame(s->codec, nullptr) == 0)
            s->Drain(s->codec, s->stream);
        if (s->audio && av->avcodec_send_frame(s->audio, nullptr) == 0)
            s->Drain(s->audio, s->audioStream);
        av->av_write_trailer(s->format);
    }
    // The reset frees every FFmpeg object and makes a second Close return at once.
    m_state.reset();
}

} // namespace platform
