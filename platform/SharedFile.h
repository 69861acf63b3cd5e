#pragma once
// A file read and written at explicit offsets (pread/pwrite), shared with other processes that read
// or write it at the same time. No call moves a file position, so a reader and a writer of one
// object never disturb each other. Only regular files are opened, and an open never waits (a FIFO
// under the name is refused with EACCES).

#include <cstdint>
#include <string>

namespace platform {

class CSharedFile {
public:
    CSharedFile() = default;
    ~CSharedFile();
    CSharedFile(const CSharedFile&) = delete;
    CSharedFile& operator=(const CSharedFile&) = delete;

    // Opens for reading and writing, creating the file when missing (never truncating). On failure
    // answers false and keeps errno in LastError.
    bool Open(const std::string& path);
    // Opens an existing file for reading only (a reader never creates or changes what it reads);
    // writes then fail. On failure answers false and keeps errno in LastError.
    bool OpenForReading(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

    // Reads up to size bytes at offset; the count read, -1 on failure.
    std::int64_t ReadAt(std::int64_t offset, void* buffer, std::int64_t size);
    // Writes all size bytes at offset; false (errno in LastError) when not all of them went.
    bool WriteAt(std::int64_t offset, const void* buffer, std::int64_t size);
    // The file's length, -1 on failure.
    std::int64_t Length();
    bool Truncate(std::int64_t length);
    // How many names the open file still has; 0 once it was deleted, -1 on failure.
    int LinkCount();
    // Takes an exclusive lock on the file without waiting; false when another open of the file (in
    // this or another process) holds it. Held until Close or the end of the process. On a file system
    // that cannot lock, answers true: there is nothing to keep out.
    bool TryLock();
    int LastError() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// The errno text of the C library.
std::string ErrorText(int error);

} // namespace platform
