/*
 * Loads the four FFmpeg libraries while the program runs and fills a table with their functions.
 * The library names come from the major versions in the headers. LoadCodecLibraries opens the
 * libraries, then looks up each function listed in CORVANTA_CODEC_FUNCTIONS in the library that
 * macro assigns to it. Codecs runs that load once per process and keeps either the table or the
 * error for every later call.
 */
#include "platform/CodecLibraries.h"

#include "platform/SharedLibraryTable.h"

#include <cstddef>

#include <libavutil/macros.h>

namespace platform::Internal {

CodecLibraryNames InstalledCodecLibraryNames() {
    return {
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    };
}

std::unique_ptr<CodecLibraries> LoadCodecLibraries(const CodecLibraryNames& names, std::string& error) {
    SharedLibraryTable libraries("codec library");
    if (!libraries.Open(names)) {
        error = libraries.Error();
        return nullptr;
    }
    auto table = std::make_unique<CodecLibraries>();
// Each X(library, name) becomes a Find in the library at that enum index, so names must be ordered
// by CodecLibrary: Format 0, Codec 1, Util 2, Scale 3.
#define CORVANTA_CODEC_FIND(library, name)                                                                   \
    libraries.Find(static_cast<std::size_t>(CodecLibrary::library), #name, table->name);
    CORVANTA_CODEC_FUNCTIONS(CORVANTA_CODEC_FIND)
#undef CORVANTA_CODEC_FIND
    if (!libraries.Complete()) {
        error = libraries.Error();
        return nullptr;
    }
    return table;
}

const CodecLibraries* Codecs(std::string* error) {
    struct Loaded {
        std::string error;
        const CodecLibraries* table = nullptr;
    };
    // Never freed: a clip may still be closed while the process ends.
    static const Loaded loaded = [] {
        Loaded result;
        // release hands the table to a pointer that is never deleted.
        result.table = LoadCodecLibraries(InstalledCodecLibraryNames(), result.error).release();
        return result;
    }();
    if (!loaded.table && error)
        *error = loaded.error;
    return loaded.table;
}

} // namespace platform::Internal
