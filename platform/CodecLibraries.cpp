#include "platform/CodecLibraries.h"

#include <dlfcn.h>

#include <cstddef>
#include <type_traits>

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
    std::array<void*, 4> handles{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* why = dlerror();
            error = "the codec library " + names[i] + " cannot be loaded: " + (why ? why : "not found");
            return nullptr;
        }
    }
    auto table = std::make_unique<CodecLibraries>();
    bool complete = true;
    const auto find = [&](CodecLibrary library, const char* name, auto& function) {
        if (!complete)
            return;
        const auto index = static_cast<std::size_t>(library);
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handles[index], name));
        if (!function) {
            error = "the codec library " + names[index] + " has no function " + name;
            complete = false;
        }
    };
#define CORVANTA_CODEC_FIND(library, name) find(CodecLibrary::library, #name, table->name);
    CORVANTA_CODEC_FUNCTIONS(CORVANTA_CODEC_FIND)
#undef CORVANTA_CODEC_FIND
    if (!complete)
        return nullptr;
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
        result.table = LoadCodecLibraries(InstalledCodecLibraryNames(), result.error).release();
        return result;
    }();
    if (!loaded.table && error)
        *error = loaded.error;
    return loaded.table;
}

} // namespace platform::Internal
