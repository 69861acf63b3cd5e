/*
 * Maps Windows-style clip names onto the data root. It also measures the free and total space of
 * the file system a clip would land on, after walking up to the nearest folder that exists.
 */
#include "recording/ClipFile.h"

#include "platform/DataRoot.h"
#include "platform/DriveKey.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

// Only an "X:\" or "X:/" prefix is mapped, and the letter is dropped. With a root of "/srv/lv",
// "D:\Clips\a.avi" gives "/srv/lv/Clips/a.avi".
std::string LocalClipPath(const std::string& name) {
    if (name.size() < 3 || !std::isalpha(static_cast<unsigned char>(name[0])) || name[1] != ':' ||
        (name[2] != '\\' && name[2] != '/'))
        return name;
    std::string rest = name.substr(3);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    std::string root = platform::DataRoot();
    if (!root.empty() && root.back() != '/')
        root += '/';
    return root + rest;
}

ClipDriveSpace GetClipDriveSpace(const std::string& path) {
    namespace fs = std::filesystem;
    ClipDriveSpace space;
    std::error_code error;
    fs::path folder = fs::absolute(fs::path(path), error).parent_path();
    if (error)
        return space;
    // Climbs until a folder exists or the root is reached; the root is the one path that is its
    // own parent.
    while (!folder.empty() && !fs::is_directory(folder, error)) {
        if (folder == folder.parent_path())
            break;
        folder = folder.parent_path();
    }
    bool needsPair = false;
    const BYTE key = platform::DriveKey(folder.string(), needsPair);
    if (key != 0)
        space.letter = static_cast<char>(std::toupper(key));
    // What the user may write, as the capture page, the space reclaimer and df count it: not the
    // free blocks, which include those the file system keeps for root.
    std::uint64_t freeBytes = 0, totalBytes = 0;
    if (platform::DriveSpace(folder.string(), freeBytes, totalBytes)) {
        // Whole mebibytes, rounded down: 1,610,612,736 bytes give 1536.
        space.freeMB = freeBytes / 1024 / 1024;
        space.totalMB = totalBytes / 1024 / 1024;
    }
    return space;
}
