#include "platform/SharedFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens a regular file only. A FIFO or a device under the file's name would block the open (a FIFO
// until someone writes) or do what its driver does: nothing else is opened, and the open itself never
// waits. The descriptor, or -1 with errno in error (EACCES for what is no regular file).
int OpenRegular(const std::string& path, int flags, int& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = EACCES;
        return -1;
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Checked again on what was opened: the name may have changed hands since.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = EACCES;
        return -1;
    }
    const int mode = fcntl(fd, F_GETFL);
    if (mode >= 0)
        fcntl(fd, F_SETFL, mode & ~O_NONBLOCK);
    error = 0;
    return fd;
}

} // namespace

CSharedFile::~CSharedFile() {
    Close();
}

bool CSharedFile::Open(const std::string& path) {
    Close();
    m_fd = OpenRegular(path, O_RDWR | O_CREAT, m_error);
    return m_fd >= 0;
}

bool CSharedFile::OpenForReading(const std::string& path) {
    Close();
    m_fd = OpenRegular(path, O_RDONLY, m_error);
    return m_fd >= 0;
}

void CSharedFile::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

std::int64_t CSharedFile::ReadAt(std::int64_t offset, void* buffer, std::int64_t size) {
    if (m_fd < 0 || offset < 0 || size < 0)
        return -1;
    std::int64_t done = 0;
    while (done < size) {
        ssize_t n = pread(m_fd, static_cast<char*>(buffer) + done, static_cast<size_t>(size - done),
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = errno;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool CSharedFile::WriteAt(std::int64_t offset, const void* buffer, std::int64_t size) {
    if (m_fd < 0 || offset < 0 || size < 0) {
        m_error = EBADF;
        return false;
    }
    std::int64_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(m_fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(size - done),
                           static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

std::int64_t CSharedFile::Length() {
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool CSharedFile::Truncate(std::int64_t length) {
    if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        m_error = errno;
        return false;
    }
    return true;
}

int CSharedFile::LinkCount() {
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<int>(st.st_nlink);
}

bool CSharedFile::TryLock() {
    // flock belongs to the open file, not the process: a second open in this process is refused too,
    // and closing some other descriptor of the file never drops it (as a POSIX record lock would).
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        m_error = errno;
        // A file system that cannot lock keeps nobody out: the lock is then as good as taken.
        return errno != EWOULDBLOCK;
    }
    return true;
}

std::string ErrorText(int error) {
    char buffer[256] = {};
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace platform
