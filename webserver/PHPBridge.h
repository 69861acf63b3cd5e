#pragma once
// The page bridge's process-wide state: where php-cgi is (found on a page request, looked for again
// on every request until found), the page runs in progress with their processes, and the shutdown.
// A page run is one php-cgi process in a process group of its own (docs/webserver.md).
//
// Threads: Find, Begin, Finish and Shutdown on the server's thread; the script threads register
// and forget their processes; IsConsoleChannel on the command socket's thread. One lock guards the
// state; no wait happens under it except a spawn (see PageProcessStarted).
//
// Waits: Finish joins a thread that has posted its end and only returns; Shutdown at most the
// runs' 1 s between TERM and KILL plus their joins.

#include "platform/TcpPeer.h"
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

    // Starts a page run; FALSE (nothing started) after Shutdown or when no thread could be made.
    BOOL Begin(std::shared_ptr<CPHPRun> run);
    // The run's thread has posted its end: joins and forgets it; the run, or null for one that is unknown
    // (ended by Shutdown).
    std::shared_ptr<CPHPRun> Finish(std::uint64_t serial);
    // No new runs; every running page's process group gets TERM, KILL after 1 s; the threads are
    // joined, and their connections closed by the caller's onKilled(socketId).
    void Shutdown(const std::function<void(std::uint64_t socketId)>& onKilled = {});
    bool IsShutDown() const;
    // How many runs are in progress.
    int RunCount() const;

    // The run's process started: its pid (its group's id) and the run, whose request's verdict its
    // command-socket connections get. Called by CPHPThread::Execute under StartLock(), so that no
    // connection of the new process is judged before it is known here.
    void PageProcessStarted(pid_t pid, const CPHPRun& run);
    void PageProcessEnded(pid_t pid);
    std::unique_lock<std::mutex> StartLock() { return std::unique_lock<std::mutex>(m_lock); }
    // The shutdown's wake-up descriptor: readable once Shutdown began.
    int ShutdownEvent() const { return m_shutdownEvent; }

    // A command-socket peer counts for the console rule only when no running page whose request was
    // not the camera user's own holds its socket (in any process of the page's group).
    BOOL IsConsoleChannel(const platform::TcpPeerOwner& peer);

private:
    friend CPHPBridge& ThePHPBridge();
    CPHPBridge();

    struct Entry {
        std::shared_ptr<CPHPRun> run;
        std::unique_ptr<CPHPThread> thread;
    };
    struct Process {
        pid_t group = 0;
        bool ownerPeer = false;
    };

    mutable std::mutex m_lock;
    std::list<Entry> m_runs;
    std::list<Process> m_processes;
    bool m_shutDown = false;
    int m_shutdownEvent = -1;
};

// The program's bridge (never destroyed: script threads may still end after static destruction began).
CPHPBridge& ThePHPBridge();
