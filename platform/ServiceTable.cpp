#include "platform/ServiceTable.h"

#include "platform/DataRoot.h"
#include "platform/NamedObject.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using Internal::ErrorFromErrno;

// One file per service in RuntimeDir()/services holding the state as 4 little-endian bytes. The
// registering process holds an open-file-description write lock on it; the kernel drops that lock
// when the process ends, and a reader tests for it without taking it (F_OFD_GETLK), so readers never
// stand in a registrant's way.

namespace {

LONG PathOf(std::string_view name, std::string& path) {
    if (name.empty())
        return ERROR_INVALID_NAME;
    // Also for a query: a table in a folder that someone else may write could claim any service.
    int err = 0;
    std::string dir = PrivateDir("run/services", &err);
    if (dir.empty())
        return ErrorFromErrno(err);
    path = dir + "/" + Internal::EncodeName(name, 200);
    return ERROR_SUCCESS;
}

bool ValidState(DWORD state) {
    return state >= SERVICE_STOPPED && state <= SERVICE_PAUSED;
}

LONG WriteState(int fd, DWORD state) {
    unsigned char bytes[4] = {static_cast<unsigned char>(state), static_cast<unsigned char>(state >> 8),
                              static_cast<unsigned char>(state >> 16),
                              static_cast<unsigned char>(state >> 24)};
    ssize_t n = pwrite(fd, bytes, sizeof bytes, 0);
    if (n == static_cast<ssize_t>(sizeof bytes))
        return ERROR_SUCCESS;
    // A short write sets no errno.
    return n < 0 ? ErrorFromErrno(errno) : ERROR_GEN_FAILURE;
}

} // namespace

CServiceRegistration::~CServiceRegistration() {
    Unregister();
}

LONG CServiceRegistration::Register(std::string_view name, DWORD state) {
    Unregister();
    if (!ValidState(state))
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG error = PathOf(name, path))
        return error;
    // A withdrawn registration's file is removed under its lock; a lock won on a removed file is
    // taken again on the file that now has the name.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return ErrorFromErrno(errno);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            int err = errno;
            close(fd);
            return err == EAGAIN || err == EACCES ? ERROR_SERVICE_EXISTS : ErrorFromErrno(err);
        }
        struct stat held {
        }, named{};
        if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            close(fd);
            continue;
        }
        LONG error = WriteState(fd, state);
        if (error == ERROR_SUCCESS && ftruncate(fd, 4) != 0)
            error = ErrorFromErrno(errno); // before unlink and close can change errno
        if (error != ERROR_SUCCESS) {
            unlink(path.c_str());
            close(fd);
            return error;
        }
        m_fd = fd;
        m_path = path;
        return ERROR_SUCCESS;
    }
    return ERROR_SERVICE_EXISTS;
}

LONG CServiceRegistration::SetState(DWORD state) {
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    if (!ValidState(state))
        return ERROR_INVALID_PARAMETER;
    return WriteState(m_fd, state);
}

void CServiceRegistration::Unregister() {
    if (m_fd < 0)
        return;
    unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
    m_path.clear();
}

LONG QueryServiceState(std::string_view name, DWORD& state) {
    state = 0;
    std::string path;
    if (LONG error = PathOf(name, path))
        return error;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? ERROR_SERVICE_DOES_NOT_EXIST : ErrorFromErrno(errno);
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    LONG result = ERROR_SUCCESS;
    unsigned char bytes[4] = {};
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) {
        result = ErrorFromErrno(errno);
    } else if (probe.l_type == F_UNLCK) {
        result = ERROR_SERVICE_DOES_NOT_EXIST; // its process is gone
    } else if (pread(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        state = SERVICE_START_PENDING; // locked, state not written yet: it is registering right now
    } else {
        state = bytes[0] | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
                (static_cast<DWORD>(bytes[3]) << 24);
    }
    close(fd);
    return result;
}

} // namespace platform
