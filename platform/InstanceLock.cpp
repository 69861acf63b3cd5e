/*
 * Acquire checks the name, opens a per-user file under PrivateDir("run/locks") and takes a
 * non-blocking exclusive flock on it. The open descriptor kept in m_fd is the lock itself, so
 * Release or the destructor drops it by closing that descriptor.
 */
#include "platform/InstanceLock.h"

#include "platform/DataRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.' || c == '{' || c == '}';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

CInstanceLock::~CInstanceLock() {
    Release();
}

bool CInstanceLock::Acquire(std::string_view name) {
    if (m_fd >= 0)
        return true;
    if (!ValidName(name))
        return false;
    std::string dir = PrivateDir("run/locks");
    if (dir.empty())
        return false;
    // For the name "app" and effective uid 1000, the file is <dir>/app.1000.
    std::string path = dir + "/" + std::string(name) + "." + std::to_string(geteuid());
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int r;
    // Retried only when a signal interrupted the call; LOCK_NB makes a lock already held elsewhere
    // fail at once instead of waiting.
    do
        r = flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CInstanceLock::Release() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

} // namespace platform
