#include "platform/ConfinedFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Where the work stays: the root's file system and the mount the root lies in. A folder of the same
// file system can be mounted (bound) below the root from anywhere else; only the mount tells it.
struct Place {
    dev_t device = 0;
    std::uint64_t mount = 0;
};

// The mount id the kernel gives the open file in /proc/self/fdinfo; 0 when it gives none.
std::uint64_t FdInfoMountId(int fd) {
    const std::string path = "/proc/self/fdinfo/" + std::to_string(fd);
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return 0;
    unsigned long long id = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "mnt_id: %llu", &id) == 1)
            break;
    std::fclose(file);
    return id;
}

// The mount in which folder/name (name "" for the folder itself) lies, a mount point's being the
// mount on it; links are not followed. 0 when the system cannot tell, which no mount has.
std::uint64_t MountId(int folder, const char* name) {
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    struct statx st {};
    if (::statx(folder, name, flags, STATX_MNT_ID, &st) == 0 && (st.stx_mask & STATX_MNT_ID) != 0)
        return st.stx_mnt_id;
    // Older kernels: the same id through a descriptor of the entry itself.
    if (!*name)
        return FdInfoMountId(folder);
    Fd path(::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    return path.Get() < 0 ? 0 : FdInfoMountId(path.Get());
}

// The place of the open root folder; false when it cannot be told.
bool PlaceOf(int root, Place& place) {
    struct stat st {};
    if (::fstat(root, &st) != 0)
        return false;
    place.device = st.st_dev;
    place.mount = MountId(root, "");
    return place.mount != 0;
}

// A folder entry (stat of it, links not followed) that lies in the place: a real folder of the
// root's file system and mount, no mount point.
bool IsFolderIn(int folder, const std::string& name, const struct stat& st, const Place& place) {
    return S_ISDIR(st.st_mode) && st.st_dev == place.device && MountId(folder, name.c_str()) == place.mount;
}

bool IsOneComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Calls visit(name, stat) for each entry of the folder fd (fd stays open, the stream takes a copy).
template <typename Visit> bool ForEachEntry(int fd, Visit&& visit) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!visit(name, st))
            break;
    }
    ::closedir(dir);
    return true;
}

// Opens parent/name as a real folder of the place; -1 when it is a link, no folder, another file
// system or a mount point (what was opened is looked at, so a mount made meanwhile counts too).
int OpenSubFolder(int parent, const std::string& name, const Place& place) {
    Fd fd(::openat(parent, name.c_str(), kOpenFolder));
    if (fd.Get() < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != place.device ||
        MountId(fd.Get(), "") != place.mount)
        return -1;
    return fd.Release();
}

// Empties the folder fd; false when it stopped or something stayed behind.
bool Empty(int fd, const Place& place, const std::function<bool()>& stop) {
    struct stat self {};
    if (::fstat(fd, &self) == 0 && (self.st_mode & S_IWUSR) == 0)
        ::fchmod(fd, (self.st_mode & 07777) | S_IWUSR | S_IXUSR);
    bool whole = true;
    bool stopped = false;
    ForEachEntry(fd, [&](const std::string& name, const struct stat& st) {
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!IsFolderIn(fd, name, st, place)) {
                whole = false; // a mount here stays, with what lies below it
                return true;
            }
            Fd child(OpenSubFolder(fd, name, place));
            if (child.Get() < 0 || !Empty(child.Get(), place, stop)) {
                whole = false;
                return !(stop && stop());
            }
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                whole = false;
            return true;
        }
        if (::unlinkat(fd, name.c_str(), 0) != 0)
            whole = false;
        return true;
    });
    return whole && !stopped;
}

// Opens root (into parent, its place into place) and its folder name, a single component that
// must be a real folder of the root's place; -1 otherwise.
int OpenInRoot(const std::string& root, const std::string& name, Fd& parent, Place& place) {
    if (!IsOneComponent(name))
        return -1;
    Fd opened(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.Get() < 0 || !PlaceOf(opened.Get(), place))
        return -1;
    const int fd = OpenSubFolder(opened.Get(), name, place);
    parent.Reset(opened.Release());
    return fd;
}

} // namespace

bool ListSubFolders(const std::string& root, std::vector<std::string>& names) {
    names.clear();
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Place place;
    if (fd.Get() < 0 || !PlaceOf(fd.Get(), place))
        return false;
    return ForEachEntry(fd.Get(), [&](const std::string& name, const struct stat& st) {
        if (IsFolderIn(fd.Get(), name, st, place))
            names.push_back(name);
        return true;
    });
}

bool ListFolderFiles(const std::string& root, const std::string& name, std::vector<std::string>& files) {
    files.clear();
    Fd parent;
    Place place;
    Fd fd(OpenInRoot(root, name, parent, place));
    if (fd.Get() < 0)
        return false;
    return ForEachEntry(fd.Get(), [&](const std::string& entry, const struct stat& st) {
        if (!S_ISDIR(st.st_mode))
            files.push_back(entry);
        return true;
    });
}

bool DeleteFolderConfined(const std::string& root, const std::string& name,
                          const std::function<bool()>& stop) {
    Fd parent;
    Place place;
    {
        Fd fd(OpenInRoot(root, name, parent, place));
        if (fd.Get() < 0)
            return false;
        if (!Empty(fd.Get(), place, stop))
            return true;
    }
    ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR);
    return true;
}

} // namespace platform
