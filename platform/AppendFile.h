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

    // Opens (creating with the given mode) for appending; false when it cannot.
    bool Open(const std::string& path, unsigned mode = 0600);
    bool IsOpen() const { return m_fd >= 0; }
    bool Append(std::string_view bytes);
    void Close();

private:
    int m_fd = -1;
};

} // namespace platform
