/*
 * Free-space and size helpers for the archive folders. CheckArchiveSpace lets a camera check
 * whether its archive's file system is marked low in the shared record, ArchiveSizeMB counts a
 * folder's size in whole megabytes, and SameArchiveDirectory compares two folder settings. The
 * functions share no state, and CheckArchiveSpace writes the limit before it looks at any pair, so
 * the limit is published even when the answer is FALSE.
 */
#include "camera/ArchiveSpace.h"

#include "common/Helpers.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

} // namespace

BOOL CheckArchiveSpace(const std::string& directory, const std::vector<platform::MountedFileSystem>& table,
                       std::int32_t* limitField, const BYTE* pairs, DWORD limitMb, std::atomic<BOOL>& gate) {
    if (limitField) {
        const std::int32_t limit = static_cast<std::int32_t>(limitMb);
        std::memcpy(limitField, &limit, sizeof limit);
    }
    const std::size_t start = directory.find_first_not_of(" \t");
    const std::string path = start == std::string::npos ? std::string() : directory.substr(start);
    bool needsPair = false;
    const BYTE key = platform::DriveKeyOf(path, table, needsPair);
    if (!needsPair)
        return TRUE;
    const int pair = pairs ? platform::FindDrivePair(pairs, platform::kDriveKeys, key) : -1;
    if (pair < 0)
        return FALSE;
    // Each flag sits right after its key, so pair 3 reads pairs[7]; a flag of 0 opens the gate
    // (TRUE) and any other value closes it.
    gate = pairs[2 * pair + 1] == 0 ? TRUE : FALSE;
    return gate.load();
}

std::uint64_t ArchiveSizeMB(const std::string& directory) {
    std::string root = directory;
    while (!root.empty() && (root.back() == ' ' || root.back() == '/' || root.back() == '\\'))
        root.pop_back();
    if (root.empty())
        return 0;
    std::uint64_t total = 0;
    std::error_code ec;
    // Errors end quietly: a root that cannot be listed counts 0, and an unreadable hour folder or
    // file is skipped. Files deeper than one level below the root's subfolders are never counted.
    for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec))
            continue;
        std::error_code inner;
        for (std::filesystem::directory_iterator f(it->path(), inner), fend; !inner && f != fend;
             f.increment(inner)) {
            std::error_code size;
            if (f->is_regular_file(size)) {
                const std::uintmax_t bytes = f->file_size(size);
                if (!size)
                    total += bytes;
            }
        }
    }
    // Integer division truncates: 1,572,864 bytes (1.5 MB) give 1.
    return total / 1048576;
}

BOOL SameArchiveDirectory(const std::string& a, const std::string& b) {
    return TrimBlanks(a, " \t") == TrimBlanks(b, " \t") ? TRUE : FALSE;
}
