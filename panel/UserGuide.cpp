/*
 * Finds the guide by descending three levels from the root, matching each entry name without
 * regard to case, and accepts only a regular file at the end.
 */
#include "panel/UserGuide.h"

#include <QString>

#include <filesystem>
#include <system_error>

namespace {

// The entry of folder whose name equals name ignoring case; "" when none.
std::filesystem::path FindEntry(const std::filesystem::path& folder, const char* name) {
    std::error_code ec;
    // The error_code forms make a missing or unreadable folder end the search with "" instead of
    // throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const QString entry = QString::fromStdString(it->path().filename().string());
        // When several names differ only in case, the first one in iteration order wins.
        if (entry.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it->path();
    }
    return {};
}

} // namespace

std::string FindUserGuide(const std::string& root) {
    std::filesystem::path path = root;
    for (const char* name : {"HTTPRoot", "Guide", "index.html"}) {
        path = FindEntry(path, name);
        if (path.empty())
            return {};
    }
    std::error_code ec;
    // A folder named index.html gives "".
    return std::filesystem::is_regular_file(path, ec) ? path.string() : std::string();
}
