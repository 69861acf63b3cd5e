#include "webserver/PHPBridge.h"

#include "common/Clock.h"
#include "webserver/PHPThread.h"
#include "webserver/RefusedRuns.h"
#include "webserver/RequestSocket.h"
#include "webserver/ServerBounds.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

CPHPBridge& ThePHPBridge() {
    static CPHPBridge* bridge = new CPHPBridge;
    return *bridge;
}

CPHPBridge::CPHPBridge() : m_shutdownEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

std::string CPHPBridge::FindProgram() const {
    const char* chosen = std::getenv("CORVANTA_PHP_CGI");
    const std::string program = chosen && *chosen ? chosen : "/usr/bin/php-cgi";
    struct stat info {};
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0)
        return {};
    return program;
}

std::int64_t CPHPBridge::RunTimeoutMs() const {
    const char* text = std::getenv("CORVANTA_PHP_TIMEOUT_MS");
    if (text && *text) {
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end && *end == '\0' && value > 0)
            return value;
    }
    return 60000;
}

BOOL CPHPBridge::Begin(std::shared_ptr<CPHPRun> run) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_shutDown || m_shutdownEvent < 0)
        return FALSE;
    Entry entry;
    entry.run = run;
    if (m_waiting.empty() && RunningLocked() < CurrentServerBounds().pageRuns) {
        if (ClientLeft(*run)) {
            // Its end came with its request (a late connection of a flood): nobody reads a reply.
            run->clientLeft = true;
            PostEndLocked(std::move(entry));
            return TRUE;
        }
        if (!StartLocked(entry))
            return FALSE;
        m_runs.push_back(std::move(entry));
        return TRUE;
    }
    // Its turn comes later; meanwhile it holds no descriptor (the temporary file has no other use).
    if (run->tempFile >= 0) {
        close(run->tempFile);
        run->tempFile = -1;
    }
    TakeTurnsLocked(); // the waiters that went or waited too long leave first
    if (static_cast<int>(m_waiting.size()) >= kWaitingPerRun * CurrentServerBounds().pageRuns) {
        // More wait already than the runs can serve soon: busy at once.
        run->busy = true;
        PostEndLocked(std::move(entry));
        return TRUE;
    }
    entry.queuedAt = TheClock().MonotonicMs();
    m_waiting.push_back(std::move(entry));
    TakeTurnsLocked();
    return TRUE;
}

void CPHPBridge::TakeTurns() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_shutDown)
        TakeTurnsLocked();
}

void CPHPBridge::Abandon(std::uint64_t socketId) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_waiting.remove_if([socketId](const Entry& entry) { return entry.run->socketId == socketId; });
}

bool CPHPBridge::IsWaiting(std::uint64_t socketId) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [socketId](const Entry& entry) { return entry.run->socketId == socketId; });
}

bool CPHPBridge::StartLocked(Entry& entry) {
    entry.thread = std::make_unique<CPHPThread>(entry.run);
    try {
        entry.thread->Start(); // its handler runs once this returns
    } catch (const CThreadException&) {
        entry.thread.reset();
        return false;
    }
    return true;
}

bool CPHPBridge::ClientLeft(const CPHPRun& run) {
    const CRequestSocket* socket = CRequestSocket::FromId(run.socketId);
    return socket && socket->PeerEndedNow();
}

int CPHPBridge::RunningLocked() const {
    // A run not run (its end posted) holds nothing.
    return static_cast<int>(std::count_if(m_runs.begin(), m_runs.end(),
                                          [](const Entry& entry) { return entry.thread != nullptr; }));
}

void CPHPBridge::TakeTurnsLocked() {
    const int bound = CurrentServerBounds().pageRuns;
    const std::int64_t now = TheClock().MonotonicMs();
    while (!m_waiting.empty()) {
        Entry& next = m_waiting.front();
        if (!CRequestSocket::FromId(next.run->socketId)) {
            m_waiting.pop_front(); // nobody waits for its page any more
            continue;
        }
        if (now - next.queuedAt >= kMaxWaitMs) {
            next.run->busy = true;
        } else if (RunningLocked() >= bound) {
            return;
        } else if (ClientLeft(*next.run)) {
            next.run->clientLeft = true; // its end has come, not yet read by its connection
        } else if (StartLocked(next)) {
            m_runs.push_back(std::move(next));
            m_waiting.pop_front();
            continue;
        } else {
            next.run->failed = true;
        }
        Entry ended = std::move(next);
        m_waiting.pop_front();
        PostEndLocked(std::move(ended));
    }
}

void CPHPBridge::PostEndLocked(Entry entry) {
    // As its thread would: CGIDONE on the server's thread, which finds the run here.
    PostRunEnd(*entry.run);
    m_runs.push_back(std::move(entry));
}

std::shared_ptr<CPHPRun> CPHPBridge::Finish(std::uint64_t serial) {
    std::unique_ptr<CPHPThread> thread;
    std::shared_ptr<CPHPRun> run;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
            if (it->run->serial == serial) {
                thread = std::move(it->thread);
                run = it->run;
                m_runs.erase(it);
                break;
            }
        }
        if (!m_shutDown)
            TakeTurnsLocked();
    }
    thread.reset(); // its handler has posted this end and only returns
    return run;
}

void CPHPBridge::Shutdown(const std::function<void(std::uint64_t)>& onKilled) {
    std::list<Entry> runs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_shutDown = true;
        if (m_shutdownEvent >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(m_shutdownEvent, &one, sizeof one);
        }
        runs.swap(m_runs);
        runs.splice(runs.end(), m_waiting);
    }
    for (Entry& entry : runs)
        entry.thread.reset(); // each run ends its page within 1 s of the wake-up
    if (onKilled)
        for (Entry& entry : runs)
            onKilled(entry.run->socketId);
}

bool CPHPBridge::IsShutDown() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shutDown;
}

int CPHPBridge::RunCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_runs.size());
}

void CPHPBridge::PageProcessStarted(pid_t pid, const CPHPRun& run) {
    if (!run.ownerPeer)
        TheRefusedRuns().Add(pid);
}
