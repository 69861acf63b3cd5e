/*
 * Streams a download into a part file while hashing it; Commit moves the part into place only when
 * its size and SHA-256 digest match the manifest.
 */
#include "updater/PartFile.h"

#include <array>

namespace updivo {

CPartFile::~CPartFile() {
    Discard();
}

bool CPartFile::Create(const std::string& finalPath, std::uint64_t cap) {
    Discard();
    // An earlier attempt's part goes: every attempt starts from zero.
    if (!m_file.Open(finalPath, 0600, PartPath(finalPath)))
        return false;
    m_cap = cap;
    m_size = 0;
    sha256_init(&m_hash);
    return true;
}

bool CPartFile::Write(const char* data, std::size_t size) {
    // The cap check cannot underflow because m_size never passes m_cap: with cap 100 and 90 bytes
    // written, 20 more gives 20 > 10 and is refused. Bytes are hashed only after they were
    // written.
    if (!m_file.IsOpen() || size > m_cap - m_size || !m_file.Write(data, size))
        return false;
    sha256_update(&m_hash, size, reinterpret_cast<const std::uint8_t*>(data));
    m_size += size;
    return true;
}

bool CPartFile::Commit(const InstallManifest& manifest) {
    if (!m_file.IsOpen())
        return false;
    std::array<unsigned char, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&m_hash, digest.size(), digest.data());
    if (m_size == manifest.size && digest == manifest.sha256)
        return m_file.Commit();
    m_file.Discard();
    return false;
}

void CPartFile::Discard() {
    m_file.Discard();
}

} // namespace updivo
