/*
 * Wraps one POSIX descriptor opened with O_APPEND: Append loops on write until every byte is out,
 * and Close, also run by the destructor, resets the descriptor to -1.
 */
#include "platform/AppendFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

CAppendFile::~CAppendFile() {
    Close();
}

bool CAppendFile::Open(const std::string& path) {
    Close();
    // The 0600 mode applies only when the file is created; an existing file keeps its permissions.
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return m_fd >= 0;
}

bool CAppendFile::Append(std::string_view bytes) {
    if (m_fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(m_fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is retried; a short write carries on from done.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void CAppendFile::Close() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

} // namespace platform
