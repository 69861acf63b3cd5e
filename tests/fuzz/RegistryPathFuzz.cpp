// The registry's key path parsers on arbitrary text ("HKLM\Software\..."). What they take must split
// into names that join back to the path, each name non-empty, short enough and free of "\".

#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void CheckSplit(std::string_view path) {
    std::vector<std::string_view> names;
    if (platform::SplitRegKeyPath(path, names) != ERROR_SUCCESS)
        return;
    std::string joined;
    for (std::string_view name : names) {
        if (name.empty() || name.size() > platform::kMaxKeyNameChars ||
            name.find('\\') != std::string_view::npos)
            std::abort();
        if (!joined.empty())
            joined += '\\';
        joined += name;
    }
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (joined != path)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckSplit(text);
    HKEY root;
    std::string_view path;
    if (!platform::ParseRegKeyPath(text, root, path))
        return 0;
    if (*platform::RegRootName(root) == '\0')
        std::abort();
    // What is left is a path below the root that splits cleanly, and a suffix of the text.
    std::vector<std::string_view> names;
    if (platform::SplitRegKeyPath(path, names) != ERROR_SUCCESS || (!path.empty() && path.back() == '\\'))
        std::abort();
    if (path.size() > text.size() || text.find(path) == std::string_view::npos)
        std::abort();
    return 0;
}
