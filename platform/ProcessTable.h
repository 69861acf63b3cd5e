#pragma once
// The machine's processes as /proc shows them: who a process's parent and process group are, when it
// started (so that a recycled process id is told from the process that had it), and whether it holds
// a given socket. Processes of other users show their stat line but not their descriptors.
//
// Waits: none; each call reads /proc once.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct ProcessEntry {
    std::int32_t pid = 0;
    std::int32_t parent = 0;
    std::int32_t group = 0;      // process group id
    std::uint64_t startTime = 0; // clock ticks after boot; with the pid it names one process
};

// Every process alive now (those that end while the table is read may be missing).
std::vector<ProcessEntry> ListProcesses();
// The process with this id, when one is alive.
std::optional<ProcessEntry> FindProcess(std::int32_t pid);
// Whether the process has the socket whose inode is given ("socket:[inode]") among its descriptors.
// False when its descriptors cannot be read (another user's, or gone).
bool ProcessHoldsSocket(std::int32_t pid, std::uint64_t inode);

} // namespace platform
