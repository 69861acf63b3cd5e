#pragma once
// Small files that only their owner may read (key material), files written whole or not at all, and
// random bytes from the kernel.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Fills data with random bytes from the kernel's generator; false when it cannot.
bool RandomBytes(void* data, std::size_t size);

enum class PrivateFileRead { Read, Missing, Refused };

// Reads a file of at most maxSize bytes that only its owner can reach: a regular file (not a link)
// of this user without any group or other permission bit. Anything else is Refused, whatever its
// contents.
PrivateFileRead ReadPrivateFile(const std::string& path, std::string& bytes, std::size_t maxSize);

// Creates path with the bytes, mode 0600, atomically: the file appears whole or not at all (written
// and synced under a temporary name, then linked in), and an existing file is never replaced.
// False when the file exists already (the caller reads the one that is there) or on failure.
bool CreatePrivateFile(const std::string& path, std::string_view bytes);

// The one way the suite replaces a file: the bytes go to a temporary file in the same folder
// (created new, never through a link, with the mode asked for whatever the umask); Commit syncs it,
// gives it the final name with one rename and syncs the folder. A reader sees the old file or the
// new one, never a part, and the new one survives a crash. A replacement that fails, is discarded
// or is destroyed uncommitted leaves the old file as it was and no temporary behind.
class CReplacingFile {
public:
    CReplacingFile() = default;
    ~CReplacingFile() { Discard(); }
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Starts replacing path. The temporary is `temporary` when given (a stale file of that name,
    // when there is one, is removed first), else path + ".new<process>-<thread>", so writers never
    // share one.
    bool Open(const std::string& path, unsigned mode = 0600, const std::string& temporary = {});
    // Appends the bytes; false on an error (the replacement is then only good for Discard).
    bool Write(const void* data, std::size_t size);
    // Syncs and closes the temporary and gives it the final name: over what is there or, with
    // keepExisting, only when no file of that name exists (of two creators one wins). The temporary
    // is gone afterwards either way; false when the file did not take the name.
    bool Commit(bool keepExisting = false);
    // Closes and removes the temporary; the old file stays.
    void Discard();
    // Gives the replacement another final name, for a name decided only once the bytes are written.
    void Retarget(const std::string& path) { m_path = path; }
    // For a file that need not outlive a crash (a live picture served once): Commit skips both syncs.
    // Readers still see the old file or the new one, never a part.
    void SkipSync() { m_sync = false; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    bool m_failed = false;
    bool m_sync = true;
    std::string m_path;
    std::string m_temporary;
};

// Replaces path with the bytes through a CReplacingFile.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0600);

} // namespace platform
