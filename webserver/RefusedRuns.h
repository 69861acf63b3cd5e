#pragma once
// CRefusedRuns: the page runs whose HTTP request may not be the console (its peer was not the
// camera's own user, or it was sent by a page of another site). A page run connects to the command
// socket as the camera's user whoever asked for the page, so the command socket asks this table
// who holds the connecting socket: a run registered here, a process below it or a member of its
// process group never gets the console, whatever it names.
//
// One table for the program (TheRefusedRuns). Entries are known by process id and start time and
// go by themselves once the process and its process group have ended, so a recycled id is never
// taken for a run; nobody removes them. Any thread; one lock around the list, nothing waited for
// under it.
//
// Waits: a lookup waits for a page process being started (HoldStarts) and reads /proc once (only
// while some run is registered).

#include "platform/ProcessTable.h"

#include <cstdint>
#include <mutex>
#include <vector>

class CRefusedRuns {
public:
    // Registers the run whose process is pid. The page runner calls it as soon as the process has
    // started, before the run is given its request, while it holds HoldStarts().
    void Add(std::int32_t pid);
    // Held by the page runner from before a page's process starts until it is registered: a lookup
    // meanwhile waits for it (one process start), so no connection of a new run is judged before
    // the run is known.
    std::unique_lock<std::mutex> HoldStarts() { return std::unique_lock<std::mutex>(m_starts); }

    // Whether the socket with this inode (the command socket's peer, platform::TcpPeerOwner) is held
    // by a registered run, one of its descendants or a member of the process group it leads.
    bool HoldsSocket(std::uint64_t inode);

    // How many runs are registered and still alive (or leave a process group behind).
    int LiveCount();

private:
    // The registered runs that are still alive, read from a fresh process list; drops the others.
    std::vector<platform::ProcessEntry> Prune(const std::vector<platform::ProcessEntry>& processes);

    std::mutex m_lock;
    std::mutex m_starts;
    std::vector<platform::ProcessEntry> m_runs; // pid and start time (0 when it had already ended)
};

CRefusedRuns& TheRefusedRuns();
