#pragma once
// A named file mapping: the same bytes in every process of the data root that opens the name
// (CreateFileMapping / OpenFileMapping and MapViewOfFile in one step).
//   - Create makes the mapping or opens the one that exists, and says which, atomically: of several
//     processes creating one name at once, exactly one sees Existed() false. A new mapping is all
//     zero bytes; an existing one keeps what its holders wrote.
//   - The mapping lives while any process holds it and dies with its last holder, also when the
//     holders were killed: a create after that starts from zeros again.
//   - Names are taken as they stand (any bytes, case-sensitive, "Global\", braces, 300 characters)
//     and never leave the data root's runtime folder. Files are owner-only (0600).
// There is no lock: users agree on one of their own (a named mutex).

#include "platform/WinTypes.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

namespace Internal {
class SharedObject;
}

class CNamedMapping {
public:
    CNamedMapping();
    ~CNamedMapping();
    CNamedMapping(CNamedMapping&&) noexcept;
    CNamedMapping& operator=(CNamedMapping&&) noexcept;
    CNamedMapping(const CNamedMapping&) = delete;
    CNamedMapping& operator=(const CNamedMapping&) = delete;

    // Creates a mapping of size bytes or opens the existing one, and maps it read/write. Closes what
    // this object held first. Errors: ERROR_INVALID_NAME (empty name), ERROR_INVALID_PARAMETER (size 0,
    // or an existing mapping smaller than size), ERROR_INVALID_HANDLE (the name belongs to a mutex or
    // an event), ERROR_NOT_ENOUGH_MEMORY, ERROR_ACCESS_DENIED (a folder of the data root refused, see
    // DataRootProblem), or the system's error. Waits for the opens and closes other processes are
    // doing in the same data root (a few file operations each, under the folder's lock).
    LONG Create(std::string_view name, std::size_t size);
    // Opens an existing mapping only: ERROR_FILE_NOT_FOUND when there is none. size 0 maps all of
    // it; otherwise the mapping must have at least size bytes.
    LONG Open(std::string_view name, std::size_t size = 0);
    // Unmaps; the mapping dies if this was its last holder. Closing a closed object does nothing.
    void Close();

    bool IsOpen() const { return m_data != nullptr; }
    // True when the last Create or Open found the mapping already there.
    bool Existed() const { return m_existed; }
    // The mapped bytes (the whole mapping, Size() bytes), or null when closed.
    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    LONG Acquire(std::string_view name, std::size_t size, bool create);

    std::shared_ptr<Internal::SharedObject> m_object;
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_existed = false;
};

} // namespace platform
