#include "updater/PartFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updivo {

CPartFile::~CPartFile() {
    Discard();
}

bool CPartFile::Create(const std::string& finalPath, std::uint64_t cap) {
    Discard();
    std::string part = PartPath(finalPath);
    unlink(part.c_str()); // an earlier attempt's part: every attempt starts from zero
    int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (fchmod(fd, 0600) != 0) { // whatever the umask
        close(fd);
        unlink(part.c_str());
        return false;
    }
    m_fd = fd;
    m_finalPath = finalPath;
    m_cap = cap;
    m_size = 0;
    sha256_init(&m_hash);
    return true;
}

bool CPartFile::Write(const char* data, std::size_t size) {
    if (m_fd < 0 || size > m_cap - m_size)
        return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(m_fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    sha256_update(&m_hash, size, reinterpret_cast<const std::uint8_t*>(data));
    m_size += size;
    return true;
}

bool CPartFile::Commit(const InstallManifest& manifest) {
    if (m_fd < 0)
        return false;
    std::array<unsigned char, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&m_hash, digest.size(), digest.data());
    bool ok = m_size == manifest.size && digest == manifest.sha256;
    close(m_fd);
    m_fd = -1;
    std::string part = PartPath(m_finalPath);
    if (ok)
        ok = std::rename(part.c_str(), m_finalPath.c_str()) == 0;
    if (!ok)
        unlink(part.c_str());
    return ok;
}

void CPartFile::Discard() {
    if (m_fd < 0)
        return;
    close(m_fd);
    m_fd = -1;
    unlink(PartPath(m_finalPath).c_str());
}

} // namespace updivo
