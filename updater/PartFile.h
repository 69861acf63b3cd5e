#pragma once
// CPartFile: an installer while it downloads. It is written as "<final name>.part", created new for
// every attempt (a stale one is removed first; O_EXCL, mode 0600, never through a link), and takes at
// most the manifest's size. Only Commit gives it its final name, after the bytes matched the
// manifest's size and digest; until then no file of the final name exists for the download, so a
// cut or tampered body is never found as "ready". A part that is not committed is removed.
// A file of the final name counts only after it verifies again (when a reply names it and before it
// runs), so one that a crash left short is deleted then, not run.

#include "platform/PrivateFile.h"
#include "updater/InstallManifest.h"

#include <nettle/sha2.h>

#include <cstdint>
#include <string>

namespace updivo {

class CPartFile {
public:
    CPartFile() = default;
    ~CPartFile();
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    // Starts a new part for the final path, taking at most cap bytes. False when it cannot be made.
    bool Create(const std::string& finalPath, std::uint64_t cap);
    // Appends the bytes; false (and nothing written) when they would pass the cap or on an error.
    bool Write(const char* data, std::size_t size);
    std::uint64_t Size() const { return m_size; }
    bool IsOpen() const { return m_file.IsOpen(); }
    // Compares what was written with the manifest; when it matches, syncs the file and renames it to
    // the final path (replacing what is there). The part is gone afterwards either way.
    bool Commit(const InstallManifest& manifest);
    // Closes and removes the part.
    void Discard();

    static std::string PartPath(const std::string& finalPath) { return finalPath + ".part"; }

private:
    platform::CReplacingFile m_file;
    std::uint64_t m_cap = 0;
    std::uint64_t m_size = 0;
    sha256_ctx m_hash{};
};

} // namespace updivo
