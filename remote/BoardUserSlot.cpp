/*
 * Set, Clear and WriteFile carry a board slot through its life: Set fills it and marks it in use,
 * WriteFile moves its pending text to a file, and Clear frees the slot and deletes that file.
 */
#include "remote/BoardUserSlot.h"

#include <cstdio>
#include <filesystem>

void BoardUserSlot::Set(const std::string& userName, const std::string& userAddress,
                        const std::string& userEmail) {
    name = userName.substr(0, kMaxText);
    address = userAddress.substr(0, kMaxAddress);
    email = userEmail.substr(0, kMaxText);
    filePath.clear();
    pending.clear();
    inUse = 1;
    stale = 1;
    colour = BoardColour{};
}

void BoardUserSlot::Clear() {
    name.clear();
    address.clear();
    email.clear();
    pending.clear();
    inUse = 0;
    if (!filePath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(filePath, ignored);
    }
    filePath.clear();
}

bool BoardUserSlot::WriteFile(const std::string& path) {
    // Only the first path is kept, so Clear deletes that file even when a later write used another
    // path.
    if (filePath.empty())
        filePath = path;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(pending.data(), 1, pending.size(), file) == pending.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return false;
    pending.clear();
    return true;
}
