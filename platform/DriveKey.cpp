/*
 * Turns a mount table into an ordered, keyed list of file systems and maps a path to its file
 * system's key. ParseMountTable orders and numbers the entries, MountedFileSystems feeds it
 * /proc/self/mounts, and DriveKeyOf resolves the path and picks the longest whole-component
 * prefix. FindDrivePair and DriveSpace serve the free-space record.
 */
#include "platform/DriveKey.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/statvfs.h>

namespace platform {

namespace {

// File systems that hold no files of the user's: kernel interfaces and the like.
constexpr std::array<std::string_view, 24> kPseudoTypes = {
    "proc",        "sysfs",    "devtmpfs",   "devpts",   "cgroup",    "cgroup2", "securityfs", "pstore",
    "bpf",         "debugfs",  "tracefs",    "configfs", "fusectl",   "mqueue",  "hugetlbfs",  "autofs",
    "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs", "nfsd",    "binder",     "fuse.portal"};

// File systems of other machines: the panel does not reclaim space there, and a folder there needs no
// pair.
constexpr std::array<std::string_view, 20> kNetworkTypes = {
    "nfs",         "nfs4",      "cifs",        "smb3",           "smbfs",     "ncpfs",      "afs",
    "ceph",        "glusterfs", "9p",          "lustre",         "davfs",     "coda",       "fuse.sshfs",
    "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "fuse.glusterfs", "fuse.ceph", "fuse.cephfs"};

// Exact, whole-string match, so "fuse.sshfs" does not match "fuse".
bool OneOf(std::string_view type, const auto& list) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

// Mount points escape blanks, tabs, newlines and backslashes as three octal digits.
std::string Unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // Three octal digits make one byte: "\040" gives (0<<6)|(4<<3)|0 = 32, a blank, so
            // "/mnt/my\040disk" becomes "/mnt/my disk"; a backslash without three octal digits
            // after it is kept as it is.
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// True when the mount point is a prefix of the path in whole components.
bool Holds(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/")
        return true;
    // The character after the prefix must be '/' or the end, so "/home" holds "/home" and
    // "/home/x" but not "/homework".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

} // namespace

std::vector<MountedFileSystem> ParseMountTable(std::string_view table) {
    std::vector<MountedFileSystem> systems;
    std::istringstream lines{std::string(table)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Lines with fewer than three fields are skipped.
        if (!(fields >> device >> mountPoint >> type))
            continue;
        mountPoint = Unescape(mountPoint);
        // Drops a trailing slash, but keeps "/" itself, so Holds and the duplicate check compare
        // like with like.
        if (mountPoint.size() > 1 && mountPoint.back() == '/')
            mountPoint.pop_back();
        // A file system mounted over another takes the place of the first one.
        auto it = std::find_if(systems.begin(), systems.end(),
                               [&](const MountedFileSystem& s) { return s.mountPoint == mountPoint; });
        // A repeated mount point keeps its first position, and so its key, but takes the later
        // type, which may also change whether it counts as local.
        if (it != systems.end())
            it->type = type;
        else
            systems.push_back({mountPoint, type, 0, false});
    }
    // k counts only local file systems: for "/" ext4, "/proc" proc, "/home" ext4 the keys are 'a',
    // 0, 'b'. k keeps counting past kDriveKeys, so later local ones stay keyed 0.
    int k = 0;
    for (MountedFileSystem& system : systems) {
        system.local = !OneOf(system.type, kPseudoTypes) && !OneOf(system.type, kNetworkTypes);
        system.key = 0;
        if (system.local) {
            if (k < kDriveKeys)
                system.key = static_cast<BYTE>('a' + k);
            ++k;
        }
    }
    return systems;
}

std::vector<MountedFileSystem> MountedFileSystems() {
    std::ifstream in("/proc/self/mounts");
    std::ostringstream text;
    // If the file cannot be opened, no text is read, so the list is empty.
    text << in.rdbuf();
    return ParseMountTable(text.str());
}

BYTE DriveKeyOf(const std::string& path, const std::vector<MountedFileSystem>& table, bool& needsPair) {
    needsPair = false;
    if (path.empty() || path.front() != '/')
        return 0;
    std::error_code error;
    // weakly_canonical follows symbolic links in the existing part; if it fails, plain lexical
    // normalization is used instead.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        resolved = std::filesystem::path(path).lexically_normal();
    std::string full = resolved.string();
    // A trailing slash would stop Holds from matching the mount point itself.
    if (full.size() > 1 && full.back() == '/')
        full.pop_back();
    const MountedFileSystem* holder = nullptr;
    for (const MountedFileSystem& system : table)
        if (Holds(system.mountPoint, full) &&
            (!holder || system.mountPoint.size() > holder->mountPoint.size()))
            holder = &system;
    // needsPair stays false for an unheld path and for a network or pseudo file system.
    if (!holder || !holder->local)
        return 0;
    needsPair = true;
    return holder->key;
}

BYTE DriveKey(const std::string& path, bool& needsPair) {
    return DriveKeyOf(path, MountedFileSystems(), needsPair);
}

int FindDrivePair(const BYTE* pairs, std::size_t count, BYTE key) {
    if (key == 0 || !pairs)
        return -1;
    // Byte 2i is the key and 2i+1 its flag; the search stops at count or at a zero key. With
    // {'a',1,'c',0,0,0} and count 3, 'c' gives 1, and 'b' stops at pair 2 and gives -1.
    for (std::size_t i = 0; i < count && pairs[2 * i] != 0; ++i)
        if (pairs[2 * i] == key)
            return static_cast<int>(i);
    return -1;
}

bool DriveSpace(const std::string& path, std::uint64_t& freeBytes, std::uint64_t& totalBytes) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0)
        return false;
    // Widened before multiplying so that large block counts do not overflow; f_bavail is the part
    // an unprivileged user may use.
    freeBytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    totalBytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
    return true;
}

} // namespace platform
