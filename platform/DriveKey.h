#pragma once
// Drive keys: what stands in for a drive letter in the free-space record that the panel and its
// cameras share. A "drive" is a local file system of the mount table. The local file systems are
// taken in the table's order, each mount point once (at its first place, with the file system
// mounted there last), leaving out pseudo file systems (proc, sysfs, cgroup...) and network ones
// (nfs, cifs, sshfs...); the k-th of them gets the key byte 'a' + k, for k < 128. Every process of
// the machine reads the same table, so the camera and the panel give a file system the same key.
// A path belongs to the file system whose mount point is its longest prefix (whole components).

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct MountedFileSystem {
    std::string mountPoint;
    std::string type;
    // 'a' + k for the k-th local file system; 0 for the others and for local ones past the 128th.
    BYTE key = 0;
    // A file system of the machine's own disks or memory (not pseudo, not network).
    bool local = false;
};

inline constexpr int kDriveKeys = 128;

// The file systems of a mount table in the format of /proc/self/mounts (octal escapes such as
// "\040" in mount points are decoded), in the order described above.
std::vector<MountedFileSystem> ParseMountTable(std::string_view table);
// The same for this process's mount table; empty when it cannot be read.
std::vector<MountedFileSystem> MountedFileSystems();

// The key of the file system that holds path, from the table given. needsPair tells whether the
// free-space record must carry a pair for it: false for a relative path and for a path on a file
// system that is not local (such a folder counts as having room); true for a local one, whose key
// is 0 only when it is past the 128th (no pair can name it). Symbolic links in the part of the path
// that exists are followed first.
BYTE DriveKeyOf(const std::string& path, const std::vector<MountedFileSystem>& table, bool& needsPair);
// The same against this process's mount table, read afresh.
BYTE DriveKey(const std::string& path, bool& needsPair);

// Free and total bytes of the file system that holds path (what an unprivileged user may use is the
// free part); FALSE when it cannot be read.
bool DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes);

// The index of the pair that carries key among `count` pairs of (key, flag) bytes, which end at the
// first pair whose key is 0; -1 when none does (always for key 0).
int FindDrivePair(const BYTE* pairs, std::size_t count, BYTE key);

} // namespace platform
