#pragma once
// What the named mappings, mutexes and events have in common: where they live, how a name becomes a
// file name, and how their lifetime is counted across processes. Not for use outside platform/.
//
// Every named object is one file in RuntimeDir()/objects (0700, files 0600): a header page that
// holds the object's kind, size and its small record (a mutex, an event), then the bytes of a
// mapping. Each process that holds the object keeps the file open with a shared flock, so the
// kernel counts the holders and forgets a holder that dies. Opening, creating and closing run under
// one exclusive lock per folder (".guard"): a creator that finds no holder (re)initialises the file,
// an opener that finds no holder removes it, and the last holder to close removes it. Within one
// process all handles to a name share one mapping.

#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform::Internal {

// One file name for an object name: ASCII letters, digits, "_", "-", "{" and "}" stay, every other
// byte becomes %XX (so "/", "\" and "." never reach the file system as such), and a result longer
// than maxChars becomes "=" followed by the SHA-256 of the name in hex. Case is kept.
std::string EncodeName(std::string_view name, std::size_t maxChars);

// The Win32 result code closest to an errno value.
LONG ErrorFromErrno(int err);

// This thread's and this process's kernel ids, cached (and renewed in a forked child).
std::uint32_t CurrentTid();
std::uint32_t CurrentPid();

// A point in time on CLOCK_MONOTONIC, or never.
class Deadline {
public:
    explicit Deadline(DWORD timeoutMs);
    bool Infinite() const { return m_infinite; }
    bool Passed() const;
    const timespec& At() const { return m_at; }
    // What is left, in whole milliseconds rounded up, as poll() takes it (-1 for never).
    int PollTimeout() const;

private:
    bool m_infinite = true;
    timespec m_at{};
};

// Futex waits on a 32-bit word in memory shared between processes. FutexWait returns false when the
// deadline passed, true when woken or when the word no longer holds expected.
bool FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const Deadline& deadline);
void FutexWakeAll(std::atomic<std::uint32_t>& word);

// Rung on every event set in a folder, so that a wait on several events sleeps on one word.
struct Bell {
    std::atomic<std::uint32_t> rings{0};
    std::atomic<std::uint32_t> sleepers{0};
};

enum class ObjectKind : std::uint32_t { Mapping = 1, Mutex = 2, Event = 3 };

// Room for the record of a mutex or an event in the header page.
inline constexpr std::size_t kRecordBytes = 256;

class ObjectFolder;

// Asked at the last close in a process: true keeps the view and the file (and so the object) until
// the process ends. A mutex owned by a thread of this process needs it, because the kernel still
// finds the mutex through that thread's robust list.
using KeepOnClose = bool (*)(const void* record);

// One named object as this process holds it; shared by every handle of the process.
class SharedObject {
public:
    // Takes over an open, flock-held file and its view (OpenObject makes these).
    SharedObject(ObjectFolder* folder, std::string path, ObjectKind kind, int fd, void* view,
                 std::size_t viewBytes, std::size_t bodySize, KeepOnClose keepOnClose)
        : m_folder(folder), m_path(std::move(path)), m_kind(kind), m_fd(fd), m_view(view),
          m_viewBytes(viewBytes), m_bodySize(bodySize), m_keepOnClose(keepOnClose) {}
    ~SharedObject();
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    ObjectKind Kind() const { return m_kind; }
    void* Record() const;
    void* Body() const;
    std::size_t BodySize() const { return m_bodySize; }
    Bell& FolderBell() const;
    const ObjectFolder* Folder() const { return m_folder; }

private:
    ObjectFolder* m_folder = nullptr;
    std::string m_path;
    ObjectKind m_kind = ObjectKind::Mapping;
    int m_fd = -1;
    void* m_view = nullptr;
    std::size_t m_viewBytes = 0;
    std::size_t m_bodySize = 0;
    KeepOnClose m_keepOnClose = nullptr;
};

// Creates (create true) or opens the object of that name and kind. A new object is zero-filled and
// its record is handed to init while no other process can see it. existed tells whether it was there
// before. keepOnClose is the kind's rule for the last close (null: none). Errors: ERROR_INVALID_NAME (empty
// name), ERROR_FILE_NOT_FOUND (open-only and absent), ERROR_INVALID_HANDLE (the name belongs to another
// kind), ERROR_INVALID_PARAMETER (an existing mapping smaller than bodySize), or the system's error.
LONG OpenObject(std::string_view name, ObjectKind kind, std::size_t bodySize, bool create,
                const std::function<void(void* record)>& init, KeepOnClose keepOnClose,
                std::shared_ptr<SharedObject>& object, bool& existed);

} // namespace platform::Internal
