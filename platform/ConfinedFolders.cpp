#include "platform/ConfinedFolders.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

// Opens parent/name as a real folder on device; -1 when it is a link, no folder or another device.
int OpenSubFolder(int parent, const std::string& name, dev_t device) {
    Fd fd(::openat(parent, name.c_str(), kOpenFolder));
    if (fd.Get() < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device)
        return -1;
    return fd.Release();
}

// Empties the folder fd; false when it stopped or something stayed behind.
bool Empty(int fd, dev_t device, const std::function<bool()>& stop) {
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
            if (st.st_dev != device) {
                whole = false; // a file system mounted here stays
                return true;
            }
            Fd child(OpenSubFolder(fd, name, device));
            if (child.Get() < 0 || !Empty(child.Get(), device, stop)) {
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

// Opens root (into parent, its device into device) and its folder name, a single component that
// must be a real folder on the root's device; -1 otherwise.
int OpenInRoot(const std::string& root, const std::string& name, Fd& parent, dev_t& device) {
    if (!IsOneComponent(name))
        return -1;
    Fd opened(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat rootStat {};
    if (opened.Get() < 0 || ::fstat(opened.Get(), &rootStat) != 0)
        return -1;
    device = rootStat.st_dev;
    const int fd = OpenSubFolder(opened.Get(), name, device);
    parent.Reset(opened.Release());
    return fd;
}

} // namespace

bool ListSubFolders(const std::string& root, std::vector<std::string>& names) {
    names.clear();
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat rootStat {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &rootStat) != 0)
        return false;
    return ForEachEntry(fd.Get(), [&](const std::string& name, const struct stat& st) {
        if (S_ISDIR(st.st_mode) && st.st_dev == rootStat.st_dev)
            names.push_back(name);
        return true;
    });
}

bool ListFolderFiles(const std::string& root, const std::string& name, std::vector<std::string>& files) {
    files.clear();
    Fd parent;
    dev_t device = 0;
    Fd fd(OpenInRoot(root, name, parent, device));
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
    dev_t device = 0;
    {
        Fd fd(OpenInRoot(root, name, parent, device));
        if (fd.Get() < 0)
            return false;
        if (!Empty(fd.Get(), device, stop))
            return true;
    }
    ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR);
    return true;
}

} // namespace platform
