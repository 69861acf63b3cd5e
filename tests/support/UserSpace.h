#pragma once
// A file system's space as df shows it: what an unprivileged user may write, and beside it the
// blocks the file system keeps for root, which tell that figure from the free blocks.

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace corvanta::test {

struct UserSpace {
    bool known = false;
    std::uint64_t availableMB = 0;
    std::uint64_t reservedMB = 0;
};

inline UserSpace SpaceOf(const std::string& path) {
    UserSpace space;
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        return space;
    space.known = true;
    space.availableMB = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize / 1024 / 1024;
    space.reservedMB = static_cast<std::uint64_t>(info.f_bfree - std::min(info.f_bfree, info.f_bavail)) *
                       info.f_frsize / 1024 / 1024;
    return space;
}

// Whether a figure in MB, taken between two measures of the same file system, is what the user may
// write: within the two, give or take what other writers may have changed meanwhile.
inline bool IsUserSpace(std::uint64_t shownMB, const UserSpace& before, const UserSpace& after) {
    constexpr std::uint64_t kChurnMB = 256;
    const std::uint64_t low = std::min(before.availableMB, after.availableMB);
    const std::uint64_t high = std::max(before.availableMB, after.availableMB);
    return shownMB + kChurnMB >= low && shownMB <= high + kChurnMB;
}

// Whether the file system keeps enough for root that the free blocks and the user's space differ
// beyond what other writers change meanwhile.
inline bool TellsFreeFromAvailable(const UserSpace& space) {
    return space.known && space.reservedMB > 1024;
}

} // namespace corvanta::test
