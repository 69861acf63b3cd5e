#pragma once
// The page bridge's process-wide state: where php-cgi is (found on a page request, looked for again
// on every request until found), the page runs in progress with their processes, and the shutdown.
// A page run is one php-cgi process in a process group of its own (docs/webserver.md).
//
// At most CurrentServerBounds().pageRuns pages run at once (ServerBounds.h, from the descriptor
// limit). A run beyond waits its turn, first come first served, and holds no descriptor meanwhile;
// turns are taken whenever a run ends or another begins, and on the ticks of the connections that
// wait. At most kWaitingPerRun runs per bound wait at once: a page beyond that is not run but
// answered busy (503) at once, so a flood of pages cannot fill the connections with waiters. A run
// whose connection ended while it waited is dropped unrun (Abandon): a waiting page's connection
// ends when its peer resets or ends its side (RequestSocket.h). Just before a run starts (at once
// or at its turn) its client is looked at: one that has ended its side, its end not yet read, gets
// no run either, and its connection ends (CPHPRun::clientLeft). One that has waited kMaxWaitMs
// (installed clock) is not run either: its end is posted, marked busy (503). So a page waits at most
// kMaxWaitMs for its turn, and its run at most its time limit.
//
// Threads: Find, Begin, Finish and Shutdown on the server's thread; the script threads report their
// processes. One lock guards the state; no wait happens under it.
//
// Waits: Finish joins a thread that has posted its end and only returns; Shutdown at most the
// runs' 1 s between TERM and KILL plus their joins.

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

class CPHPThread;
struct CPHPRun;

class CPHPBridge {
public:
    // The php-cgi the pages run with: $CORVANTA_PHP_CGI when set, else /usr/bin/php-cgi; empty
    // when it is no executable file (the page request then answers the loading failure).
    std::string FindProgram() const;
    // The time limit of one page run: 60 s, or $CORVANTA_PHP_TIMEOUT_MS.
    std::int64_t RunTimeoutMs() const;

    static constexpr std::int64_t kMaxWaitMs = 30000;
    // How many runs may wait for their turn, for each run the bound allows at once.
    static constexpr int kWaitingPerRun = 4;

    // Starts a page run, or queues it when as many run as the bound allows; FALSE (nothing started)
    // after Shutdown or when no thread could be made.
    BOOL Begin(std::shared_ptr<CPHPRun> run);
    // The runs that wait take their turns as far as the bound allows; those that waited kMaxWaitMs
    // are answered busy. (Server's thread.)
    void TakeTurns();
    // The connection of that id ended: a run of it that still waits for its turn is dropped unrun.
    void Abandon(std::uint64_t socketId);
    // Whether a run of the connection of that id still waits for its turn (not started).
    bool IsWaiting(std::uint64_t socketId) const;
    // The run's thread has posted its end: joins and forgets it; the run, or null for one that is unknown
    // (ended by Shutdown).
    std::shared_ptr<CPHPRun> Finish(std::uint64_t serial);
    // No new runs; every running page's process group gets TERM, KILL after 1 s; the threads are
    // joined, and their connections closed by the caller's onKilled(socketId).
    void Shutdown(const std::function<void(std::uint64_t socketId)>& onKilled = {});
    bool IsShutDown() const;
    // How many runs are in progress (started, not yet finished).
    int RunCount() const;

    // The run's process started: its pid (its group's id) and the run. A run whose request was
    // refused the console is registered in CRefusedRuns, so its command-socket connections never
    // get it. Called by CPHPThread::Execute under CRefusedRuns::HoldStarts().
    void PageProcessStarted(pid_t pid, const CPHPRun& run);
    // The shutdown's wake-up descriptor: readable once Shutdown began.
    int ShutdownEvent() const { return m_shutdownEvent; }

private:
    friend CPHPBridge& ThePHPBridge();
    CPHPBridge();

    struct Entry {
        std::shared_ptr<CPHPRun> run;
        std::unique_ptr<CPHPThread> thread; // none for a run not run (its end posted at once)
        std::int64_t queuedAt = 0;
    };
    // Under the lock: starts a run's thread; false when none could be made.
    bool StartLocked(Entry& entry);
    // Whether the run's client has ended its side: looked at just before the run would start, so a
    // run is never started for a client that left, also when its end came with its request and
    // its connection has not read it yet. (Server's thread.)
    static bool ClientLeft(const CPHPRun& run);
    // Under the lock: how many runs have their thread (those not run hold nothing).
    int RunningLocked() const;
    // Under the lock: the runs that waited take their turns while the bound allows.
    void TakeTurnsLocked();
    // Under the lock: a run that is not run ends at once (busy, or failed).
    void PostEndLocked(Entry entry);

    mutable std::mutex m_lock;
    std::list<Entry> m_runs;
    std::list<Entry> m_waiting;
    bool m_shutDown = false;
    int m_shutdownEvent = -1;
};

// The program's bridge (never destroyed: script threads may still end after static destruction began).
CPHPBridge& ThePHPBridge();
