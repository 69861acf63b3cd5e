#pragma once
// The table of window ids shared by every process of the data root. Not for use outside platform/.
//
// RuntimeDir()/windows/table2 is a fixed-size file mapped by every process that uses window ids: a
// header (the next id to give) and one slot per live window holding its id, the owning process (pid
// and the kernel's start time of that pid, so that a reused pid never revives a dead owner's
// windows) and the owning thread, whose endpoint takes the window's messages. Slots are taken and freed under
// an exclusive flock on the file; lookups read the mapping without a lock (the id is written last when a slot
// is taken and cleared first when it is freed, and ids are never given twice). A window whose process died
// keeps its slot until a later allocation sweeps it; lookups treat it as gone at once.

#include "platform/WinTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::Internal {

// A process as the kernel knows it: the pid plus its start time (clock ticks after boot).
struct ProcessIdentity {
    std::int32_t pid = 0;
    std::uint64_t start = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

// A window's owner: its process and the thread (kernel id) that runs its procedure.
struct WindowOwner {
    ProcessIdentity process;
    std::int32_t tid = 0;
};

// This process (renewed in a forked child).
ProcessIdentity SelfIdentity();
// The start time of a live process; nullopt when there is no such process or it has ended (a
// zombie counts as ended).
std::optional<std::uint64_t> ProcessStartTime(std::int32_t pid);
// Whether the process still runs. A process whose status cannot be read for want of descriptors or
// memory counts as alive: a process short of descriptors never takes its peers for dead.
bool IsProcessAlive(const ProcessIdentity& process);

// RuntimeDir()/windows (0700), where the table, the message names and the endpoints live; "" when
// a folder on the way is refused (see PrivateDir).
std::string WindowsDir();

class WindowTable {
public:
    // The table of the current data root (opened on first use).
    static WindowTable* Get();

    // A new id owned by this process and its thread tid; 0 when the table is full.
    HWND Allocate(std::int32_t tid);
    // Frees an id of this process.
    void Release(HWND id);
    // The owner of a window id, whether it is alive or not; nullopt when the id is not in use.
    std::optional<WindowOwner> Owner(HWND id) const;
    // The window system's id recorded for a window of this process (false for another's, or an id
    // not in use), and the one recorded for any window (0 when none).
    bool SetNative(HWND id, std::uint32_t native);
    std::uint32_t Native(HWND id) const;

    static constexpr std::uint32_t kSlots = 16384;
    static constexpr HWND kFirstId = 0x10010;

private:
    WindowTable() = default;
    bool Open(const std::string& path);
    void SweepDeadLocked();

    int m_fd = -1;
    void* m_view = nullptr;
    bool m_swept = false;
};

} // namespace platform::Internal
