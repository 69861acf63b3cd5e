#pragma once
// CPHPThread: one page run. The connection's thread hands it a CPHPRun (a copy of what the page
// needs of its request), so the run never touches a connection, which may end while the page runs.
// Execute adds the camera's pairs to the query string, runs php-cgi in the page's folder with a
// clean environment and the body on its standard input, and keeps the page's output. The thread
// then posts its end to the server's thread (CGIDONE), which finds the connection by id.
//
// Waits (all inside Execute, on the script thread): the page's run at most its time limit (60 s,
// CORVANTA_PHP_TIMEOUT_MS in tests); at the bridge's shutdown 1 s between TERM and KILL.

#include "common/Thread.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CEnvironmentList;
class QObject;

struct CPHPRun {
    // Set by the connection before the run.
    std::uint64_t serial = 0;   // the run's key in the bridge
    std::uint64_t socketId = 0; // the connection (CRequestSocket::FromId)
    std::string program;        // the php-cgi found; empty when none was
    std::string method;
    std::string clientAddress;
    std::string pathInfo;
    std::string fullPath;
    std::string query; // without the additions
    std::map<std::string, std::string> headers;
    std::string body;
    std::string phpPort; // the command socket's port as text
    // Whether the request's peer is the camera's own user: the verdict a page run hands on to its
    // command-socket connections.
    bool ownerPeer = false;
    bool nonceWanted = false;
    std::uint64_t nonce = 0;
    int tempFile = -1; // the run's temporary file, already unlinked
    std::int64_t timeoutMs = 60000;
    std::shared_ptr<QObject> relay; // lives on the server's thread; CGIDONE goes through it

    // Set by the run.
    std::string output;      // the page's output without its CGI head
    bool failed = false;     // no reply of the page: 500
    bool killed = false;     // ended by the bridge's shutdown: no reply at all
    bool busy = false;       // not run: it waited for its turn too long (503)
    bool clientLeft = false; // not run: its client had ended its side (no reply at all)
};

// CGIDONE: posts the run's end to the server's thread (through its relay), which finds the connection
// by its id; a connection that went finds none.
void PostRunEnd(const CPHPRun& run);

class CPHPThread : public CThread {
public:
    explicit CPHPThread(std::shared_ptr<CPHPRun> run);
    ~CPHPThread() override;

    // The additions, then the page's process; TRUE when the page ran to its end (its output kept).
    BOOL Execute();
    // Runs the page run.fullPath through run.program in the page's folder with only that environment,
    // run.body on its standard input, bounded by run.timeoutMs (and the bridge's shutdown). TRUE when
    // it ran to its end: run.output then holds its output without the CGI head. On the caller's
    // thread; the process is registered with the bridge (PageProcessStarted) as it starts.
    static BOOL RunPage(CPHPRun& run, const CEnvironmentList& environment);

    // The output a run may keep: what one reply buffer takes.
    static constexpr std::size_t kMaxOutput = 8388608;

protected:
    DWORD ThreadHandler() override;

private:
    std::shared_ptr<CPHPRun> m_run;
};
