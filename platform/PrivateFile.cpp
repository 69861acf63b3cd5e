/*
 * Provides random bytes from getrandom, a guarded read of owner-only files, and CReplacingFile for
 * writing a file under a temporary name and then giving it its final name. The order is Open, any
 * number of Writes, then Commit or Discard. The destructor discards, so an uncommitted temporary
 * never stays. CreatePrivateFile commits with link, which refuses an existing name.
 * ReplaceFileAtomically commits with rename, which replaces it.
 */
#include "platform/PrivateFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool RandomBytes(void* data, std::size_t size) {
    auto* out = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // getrandom may deliver fewer bytes than asked, so the loop continues. An interrupted call
        // is retried, and any other error ends with false.
        ssize_t n = getrandom(out + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

PrivateFileRead ReadPrivateFile(const std::string& path, std::string& bytes, std::size_t maxSize) {
    bytes.clear();
    // O_NOFOLLOW makes a final symbolic link fail with an error other than ENOENT, so a link is
    // Refused, not Missing.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? PrivateFileRead::Missing : PrivateFileRead::Refused;
    struct stat st {};
    // The checks run on the open descriptor, so the file checked is the one read. With maxSize 64,
    // a 65-byte file is Refused.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              (st.st_mode & 077) == 0 && static_cast<std::size_t>(st.st_size) <= maxSize;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A read of 0 means the file ended before st_size bytes were read, and that also
            // refuses it.
            ok = n > 0;
            if (ok)
                done += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok ? PrivateFileRead::Read : PrivateFileRead::Refused;
}

bool CreatePrivateFile(const std::string& path, std::string_view bytes) {
    CReplacingFile file;
    return file.Open(path, 0600) && file.Write(bytes.data(), bytes.size()) && file.Commit(true);
}

bool CReplacingFile::Open(const std::string& path, unsigned mode, const std::string& temporary) {
    Discard();
    m_path = path;
    m_temporary = temporary.empty()
                      ? path + ".new" + std::to_string(getpid()) + "-" + std::to_string(gettid())
                      : temporary;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    m_fd = open(m_temporary.c_str(), flags, 0600);
    // With O_EXCL, a leftover file of the same name makes open fail; it is removed and the open is
    // tried once more.
    if (m_fd < 0 && errno == EEXIST) {
        // A stale one (a writer that ended before its commit) goes first.
        unlink(m_temporary.c_str());
        m_fd = open(m_temporary.c_str(), flags, 0600);
    }
    m_failed = m_fd < 0;
    // open's 0600 is reduced by the umask, so fchmod sets the mode exactly. If fchmod fails,
    // Discard removes the temporary and Open answers false.
    if (m_fd >= 0 && fchmod(m_fd, static_cast<mode_t>(mode)) != 0) // whatever the umask
        Discard();
    return m_fd >= 0;
}

bool CReplacingFile::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (!m_failed && m_fd >= 0 && done < size) {
        ssize_t n = write(m_fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        m_failed = n <= 0;
        if (!m_failed)
            done += static_cast<std::size_t>(n);
    }
    return !m_failed && m_fd >= 0;
}

bool CReplacingFile::Commit(bool keepExisting) {
    if (m_fd < 0)
        return false;
    // The descriptor is closed whatever happened, and an error reported by close also fails the
    // commit.
    bool ok = !m_failed && (!m_sync || fsync(m_fd) == 0);
    ok = close(m_fd) == 0 && ok;
    m_fd = -1;
    if (keepExisting) {
        // link() never replaces an existing name.
        ok = ok && link(m_temporary.c_str(), m_path.c_str()) == 0;
        unlink(m_temporary.c_str());
    } else {
        ok = ok && rename(m_temporary.c_str(), m_path.c_str()) == 0;
        if (!ok)
            unlink(m_temporary.c_str());
    }
    if (ok && m_sync) {
        // The new name must survive a crash as well.
        const std::string folder = m_path.substr(0, m_path.find_last_of('/') + 1);
        int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return ok;
}

void CReplacingFile::Discard() {
    // After Commit m_fd is -1, so the destructor's Discard leaves the committed file alone.
    if (m_fd < 0)
        return;
    close(m_fd);
    m_fd = -1;
    unlink(m_temporary.c_str());
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    CReplacingFile file;
    return file.Open(path, mode) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

} // namespace platform
