#pragma once
// The HTTP server in the test's own process, on the test's event loop, with a simulated clock, a
// fresh web root and scripted handlers; curl, Chromium and raw clients talk to it over loopback.
// Waits: every wait here has its bound in its signature (real time).

#include "common/Clock.h"
#include "common/Settings.h"
#include "tests/fixtures/httpsvr/ScriptedHandlers.h"
#include "webserver/HttpSvrDoc.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace webtest {

using namespace std::chrono_literals;

// Runs the event loop until pred holds or bound of real time has passed; returns pred().
bool SpinUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound = 60s);
// Runs the event loop for a while (for checks that something does not happen).
void SpinFor(std::chrono::milliseconds time);

struct ProgramResult {
    int exitCode = -1; // -1: did not finish within its bound
    QByteArray out;
    QByteArray err;
};
// Runs a program while the event loop keeps serving; bounded by bound.
ProgramResult RunServing(const QString& program, const QStringList& args,
                         std::chrono::milliseconds bound = 120s);
// curl with -s (no --http0.9: every reply must be HTTP/1.x).
ProgramResult Curl(const QStringList& args, std::chrono::milliseconds bound = 120s);

// A reply split into head and body.
struct Reply {
    std::string head; // status line and headers, up to the empty line
    std::string body;
    std::string Header(const std::string& name) const; // value of the first header of that name
    std::string Status() const;                        // the status line
};
Reply SplitReply(const std::string& raw);

void WriteFile(const std::string& path, const std::string& bytes);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Url(const std::string& path) const;
    std::string Path(const std::string& below) const { return m_root + below; }
    // GET or other request through curl -i; the raw reply.
    std::string Fetch(const std::string& path, QStringList extra = {});

    CSimulatedClock m_clock;
    std::string m_root;
    CSettings m_settings;
    std::shared_ptr<CScriptedHandlers> m_handlers = std::make_shared<CScriptedHandlers>();
    std::unique_ptr<CHttpSvrDoc> m_doc;
    int m_port = 0;
};

// A blocking loopback client for a raw exchange, run on a thread of its own while the test's loop
// serves. Its socket calls are bounded by a 60 s receive and send time-out.
class RawClient {
public:
    // receiveBuffer > 0 sets a small receive buffer before connecting (a slow reader); from names
    // the loopback address the client connects from (127.0.0.1 when empty); maxSegment > 0 sets the
    // segment size the client asks for (a peer behind a link of that MSS).
    explicit RawClient(int port, int receiveBuffer = 0, const std::string& from = {}, int maxSegment = 0);
    ~RawClient();
    bool Connected() const { return m_fd >= 0; }
    bool Send(const std::string& bytes);
    void ShutdownWrite();
    // Closes the connection with a reset, as a client that went away abruptly.
    void Reset();
    // Reads until the peer ends; false when the connection was reset or timed out.
    bool ReadAll(std::string& out);
    // Reads up to n bytes (fewer at the end).
    std::string Read(std::size_t n);

private:
    int m_fd = -1;
};

// Loopback addresses of their own for a flood: 127.0.0.2 and the count - 1 after it.
std::vector<std::string> FloodAddresses(int count);

// Connections held by a child process, so that they take none of this process's descriptors:
// perAddress connections from each loopback address of from, one after the other, each sending
// bytes (with a receive buffer of receiveBuffer bytes when > 0), held open until the object goes. The child
// stops making connections at the first that the server's system does not complete within 2 s (nobody accepts
// any more). Waits: WaitConnected up to its bound; the end at most 10 s before the child is killed.
class FloodProcess {
public:
    FloodProcess(int port, const std::vector<std::string>& from, int perAddress,
                 const std::string& bytes = {}, int receiveBuffer = 0);
    ~FloodProcess();
    FloodProcess(const FloodProcess&) = delete;
    FloodProcess& operator=(const FloodProcess&) = delete;

    // Runs the event loop (the server accepts) until the child made its connections; false when it
    // did not within bound.
    bool WaitConnected(std::chrono::milliseconds bound = 120s);

private:
    pid_t m_pid = -1;
    int m_ready = -1; // the child writes one byte once its connections are made
    int m_hold = -1;  // its end lets the child end
};

// Lowers this process's descriptor limit (the soft one) for the object's life; the servers take
// their bounds from it when they start listening.
class LoweredDescriptorLimit {
public:
    explicit LoweredDescriptorLimit(long limit);
    ~LoweredDescriptorLimit();
    LoweredDescriptorLimit(const LoweredDescriptorLimit&) = delete;
    LoweredDescriptorLimit& operator=(const LoweredDescriptorLimit&) = delete;
    bool Ok() const { return m_ok; }

private:
    long m_before = 0;
    bool m_ok = false;
};

} // namespace webtest
