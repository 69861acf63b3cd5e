#pragma once
// The FFmpeg functions the AVI writer calls, looked up in libavformat, libavcodec, libavutil and
// libswscale the first time a clip is written instead of linked. Linked, those four bring about a
// hundred further libraries into every program with the camera in it, and each one costs every
// process start (relocation, page faults, the leak checker's scan at exit) though most processes
// never write a clip.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include <array>
#include <memory>
#include <string>

namespace platform::Internal {

enum class CodecLibrary { Format, Codec, Util, Scale };

// X(library, function) for every function the writer calls, with the library that exports it.
#define CORVANTA_CODEC_FUNCTIONS(X)                                                                          \
    X(Format, avformat_alloc_output_context2)                                                                \
    X(Format, avformat_free_context)                                                                         \
    X(Format, avformat_new_stream)                                                                           \
    X(Format, avformat_write_header)                                                                         \
    X(Format, av_interleaved_write_frame)                                                                    \
    X(Format, av_write_trailer)                                                                              \
    X(Format, avio_open)                                                                                     \
    X(Format, avio_closep)                                                                                   \
    X(Codec, avcodec_find_encoder)                                                                           \
    X(Codec, avcodec_alloc_context3)                                                                         \
    X(Codec, avcodec_free_context)                                                                           \
    X(Codec, avcodec_open2)                                                                                  \
    X(Codec, avcodec_parameters_from_context)                                                                \
    X(Codec, avcodec_send_frame)                                                                             \
    X(Codec, avcodec_receive_packet)                                                                         \
    X(Codec, av_packet_alloc)                                                                                \
    X(Codec, av_packet_free)                                                                                 \
    X(Codec, av_packet_rescale_ts)                                                                           \
    X(Util, av_d2q)                                                                                          \
    X(Util, av_dict_set)                                                                                     \
    X(Util, av_opt_set_int)                                                                                  \
    X(Util, av_channel_layout_default)                                                                       \
    X(Util, av_channel_layout_copy)                                                                          \
    X(Util, av_frame_alloc)                                                                                  \
    X(Util, av_frame_free)                                                                                   \
    X(Util, av_frame_get_buffer)                                                                             \
    X(Util, av_frame_make_writable)                                                                          \
    X(Scale, sws_getContext)                                                                                 \
    X(Scale, sws_scale)                                                                                      \
    X(Scale, sws_freeContext)

// The functions, each named as in FFmpeg.
struct CodecLibraries {
#define CORVANTA_CODEC_MEMBER(library, name) decltype(&::name) name = nullptr;
    CORVANTA_CODEC_FUNCTIONS(CORVANTA_CODEC_MEMBER)
#undef CORVANTA_CODEC_MEMBER
};

using CodecLibraryNames = std::array<std::string, 4>; // by CodecLibrary

// The sonames of the libraries the headers were built against (libavcodec.so.59, ...).
CodecLibraryNames InstalledCodecLibraryNames();

// Opens the libraries (binding every symbol at once, none into the global scope) and looks up every
// function. Null when something is missing, with error naming the library, and the function when the
// library lacks one. What was opened stays loaded: closing it would give back little, and what the
// libraries' dependencies allocate when loaded would then look leaked to the leak checker.
std::unique_ptr<CodecLibraries> LoadCodecLibraries(const CodecLibraryNames& names, std::string& error);

// The process's table of the installed libraries: loaded by the first call (callers on several
// threads wait for that one load) and kept to the end of the process. Null, with why in error, when
// it could not be loaded; later calls answer the same.
const CodecLibraries* Codecs(std::string* error = nullptr);

} // namespace platform::Internal
