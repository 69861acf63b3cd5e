/*
 * Maps a file extension to a content type. The registry's "Content Type" value is tried first,
 * then a table parsed once from /etc/mime.types. CachedContentType keeps each answer per thread
 * and looks it up again whenever the registry generation changes.
 */
#include "webserver/ContentTypes.h"

#include "common/Helpers.h"
#include "platform/Registry.h"
#include "platform/RegistryGeneration.h"

#include <QFile>

#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>

namespace {

// The system table, read once: "type ext ext ..." per line, "#" starts a comment.
const std::map<std::string, std::string>& SystemTypes() {
    // Static: the map is built once and shared by all threads after call_once.
    static std::map<std::string, std::string> types;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile file(QStringLiteral("/etc/mime.types"));
        // When the file cannot be opened, the map stays empty for the life of the process.
        if (!file.open(QIODevice::ReadOnly))
            return;
        std::istringstream in(file.readAll().toStdString());
        std::string line;
        while (std::getline(in, line)) {
            if (auto hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::istringstream words(line);
            std::string type, extension;
            if (!(words >> type))
                continue;
            while (words >> extension)
                types.emplace(AsciiLower(extension), type); // the first type named for an extension wins
        }
    });
    return types;
}

} // namespace

bool LookupContentType(const std::string& extension, std::string& type) {
    platform::CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, extension, KEY_READ) == ERROR_SUCCESS) {
        DWORD valueType = 0;
        std::string value;
        if (key.QueryValue("Content Type", valueType, value) == ERROR_SUCCESS) {
            // The value is cut at its first zero byte.
            if (auto zero = value.find('\0'); zero != std::string::npos)
                value.erase(zero);
            type = value;
            return true;
        }
    }
    // "." alone, or a name without a leading dot, has no table entry.
    if (extension.size() < 2 || extension[0] != '.')
        return false;
    const auto& types = SystemTypes();
    auto it = types.find(AsciiLower(extension.substr(1)));
    if (it == types.end())
        return false;
    type = it->second;
    return true;
}

bool CachedContentType(const std::string& extension, std::string& type) {
    struct Known {
        std::uint64_t generation = 0;
        bool found = false;
        std::string type;
    };
    thread_local std::map<std::string, Known> known;
    const std::uint64_t generation = platform::RegistryGeneration();
    // A new entry starts at generation 0 and is looked up at once. The key keeps its case, so
    // ".JPG" and ".jpg" are cached apart.
    Known& entry = known[extension];
    // A generation of 0 never caches: every call looks the extension up again.
    if (entry.generation != generation || generation == 0) {
        entry.found = LookupContentType(extension, entry.type);
        entry.generation = generation;
    }
    type = entry.type;
    return entry.found;
}
