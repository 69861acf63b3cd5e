#include "webserver/RefusedRuns.h"

#include <algorithm>
#include <unordered_map>

CRefusedRuns& TheRefusedRuns() {
    static CRefusedRuns table;
    return table;
}

void CRefusedRuns::Add(std::int32_t pid) {
    if (pid <= 0)
        return;
    platform::ProcessEntry run;
    run.pid = pid;
    if (std::optional<platform::ProcessEntry> found = platform::FindProcess(pid))
        run.startTime = found->startTime;
    const std::lock_guard<std::mutex> hold(m_lock);
    m_runs.push_back(run);
}

std::vector<platform::ProcessEntry>
CRefusedRuns::Prune(const std::vector<platform::ProcessEntry>& processes) {
    std::unordered_map<std::int32_t, std::uint64_t> started;
    std::unordered_map<std::int32_t, bool> groups;
    for (const platform::ProcessEntry& p : processes) {
        started[p.pid] = p.startTime;
        groups[p.group] = true;
    }
    // A run lives while its process does (same id, same start); after it, while its process group
    // has members. No process takes an id that a living process group still uses.
    auto alive = [&](const platform::ProcessEntry& run) {
        auto it = started.find(run.pid);
        return it != started.end() ? it->second == run.startTime : groups.count(run.pid) != 0;
    };
    const std::lock_guard<std::mutex> hold(m_lock);
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(), [&](const auto& run) { return !alive(run); }),
                 m_runs.end());
    return m_runs;
}

int CRefusedRuns::LiveCount() {
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_runs.empty())
            return 0;
    }
    return static_cast<int>(Prune(platform::ListProcesses()).size());
}

bool CRefusedRuns::HoldsSocket(std::uint64_t inode) {
    { const std::lock_guard<std::mutex> started(m_starts); }
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (m_runs.empty())
            return false; // the common case: no refused run is going on
    }
    const std::vector<platform::ProcessEntry> processes = platform::ListProcesses();
    const std::vector<platform::ProcessEntry> runs = Prune(processes);
    if (runs.empty())
        return false;
    std::unordered_map<std::int32_t, const platform::ProcessEntry*> byPid;
    for (const platform::ProcessEntry& p : processes)
        byPid[p.pid] = &p;
    auto isRun = [&](const platform::ProcessEntry& p) {
        return std::any_of(runs.begin(), runs.end(),
                           [&](const auto& run) { return run.pid == p.pid && run.startTime == p.startTime; });
    };
    auto inRunGroup = [&](const platform::ProcessEntry& p) {
        return std::any_of(runs.begin(), runs.end(), [&](const auto& run) { return run.pid == p.group; });
    };
    for (const platform::ProcessEntry& p : processes) {
        // p, or a process above it (the walk is bounded: parent ids could form a loop while the
        // list was being read).
        bool below = false;
        const platform::ProcessEntry* at = &p;
        for (std::size_t steps = 0; at && steps <= processes.size() && !below; ++steps) {
            below = isRun(*at);
            auto parent = byPid.find(at->parent);
            at = parent == byPid.end() ? nullptr : parent->second;
        }
        if ((below || inRunGroup(p)) && platform::ProcessHoldsSocket(p.pid, inode))
            return true;
    }
    return false;
}
