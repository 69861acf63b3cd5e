#pragma once
// A file that is only ever appended to, shared by several processes: each Append lands whole at
// the end of the file (O_APPEND), never interleaved with another writer's bytes.

#include <string>
#include <string_view>

namespace platform {

class CAppendFile {
public:
    CAppendFile() = default;
    ~CAppendFile();
    CAppendFile(const CAppendFile&) = delete;
    CAppendFile& operator=(const CAppendFile&) = delete;

    // Opens for appending, creating the file owner-only (0600) from its first byte; false when it
    // cannot.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    bool Append(std::string_view bytes);
    void Close();

private:
    int m_fd = -1;
};

} // namespace platform
