/*
 * Support for web server tests that run the server inside the test process. The test's Qt event
 * loop must keep turning for the server to answer, so every wait (external programs, connection
 * floods, teardown) spins that loop against a real-time bound. `ServerTest` installs a simulated
 * clock, points the server's home setting at a fresh web root and starts listening. Its teardown
 * stops listening and waits until every request socket has ended before removing the clock. Raw
 * clients, a forked child holding many connections, and a scoped descriptor limit let tests drive
 * the server past its bounds.
 */
#include "tests/webserver/WebServerTestSupport.h"

#include "platform/Net.h"
#include "tests/support/TestSupport.h"
#include "webserver/RequestSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to `posix_spawnp` so the child inherits this process's environment.
extern char** environ;

namespace webtest {

// Checks `pred` before each pass of the loop. After the bound it evaluates `pred` once more, so a
// condition met during the last pass is still reported true. Each pass processes events for at
// most 20 ms.
bool SpinUntil(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > bound.count())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::yield();
    }
    return true;
}

// Unlike `SpinUntil`, this has no early exit; it serves events for the full time.
void SpinFor(std::chrono::milliseconds time) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Started with posix_spawn, as the suite's programs start theirs: QProcess starts its child with a
// vfork-like clone, which ThreadSanitizer (scripts/tsan) takes for a fork whose child shares this
// process's memory, so the next thread this process started would end it.
ProgramResult RunServing(const QString& program, const QStringList& args, std::chrono::milliseconds bound) {
    ProgramResult result;
    // `argp` points into these strings. `argv` must not change size after `argp` is built, or
    // those pointers dangle.
    std::vector<std::string> argv{program.toStdString()};
    for (const QString& arg : args)
        argv.push_back(arg.toStdString());
    std::vector<char*> argp;
    for (std::string& arg : argv)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps the read ends out of the child. `dup2` onto 1 and 2 clears that flag on
    // the copies the child uses. If either pipe fails, whichever ends were opened are closed and
    // `exitCode` stays -1.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                close(fd);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the child never waits on or consumes the test's
    // input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends. Otherwise `read` would never report end-of-file after
    // the child exits.
    close(out[1]);
    close(err[1]);
    int fds[2] = {out[0], err[0]};
    QByteArray* texts[2] = {&result.out, &result.err};
    // Non-blocking reads let `drain` run inside the loop's predicate without stalling the server
    // the child is talking to.
    for (int fd : fds)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Reads what is there; a pipe at its end is closed.
    auto drain = [&] {
        for (int i = 0; i < 2; ++i)
            while (fds[i] >= 0) {
                char buffer[4096];
                const ssize_t got = read(fds[i], buffer, sizeof buffer);
                if (got > 0) {
                    texts[i]->append(buffer, got);
                } else if (got < 0 && errno == EAGAIN) {
                    break;
                } else if (got == 0 || errno != EINTR) {
                    close(fds[i]);
                    fds[i] = -1;
                }
            }
    };
    int status = 0;
    bool ended = false;
    // The predicate drains on every pass, so a child writing more than a pipe holds is not
    // blocked. The run counts as done only when the child is reaped and both pipes have reached
    // end-of-file.
    const bool done = rc == 0 && SpinUntil(
                                     [&] {
                                         drain();
                                         if (!ended)
                                             ended = waitpid(pid, &status, WNOHANG) == pid;
                                         return ended && fds[0] < 0 && fds[1] < 0;
                                     },
                                     bound);
    // Closes whichever pipes are still open, which happens after a time-out.
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    // A failed spawn returns `exitCode` -1 with empty output.
    if (rc != 0)
        return result;
    // On a time-out the child is killed only if it has not already been reaped. Partial output is
    // discarded and `exitCode` stays -1.
    if (!done) {
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0); // a killed child ends at once
        }
        result.out.clear();
        result.err.clear();
        return result;
    }
    // A child ended by a signal also reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProgramResult Curl(const QStringList& args, std::chrono::milliseconds bound) {
    // curl's own 100 s limit falls inside the default 120 s bound, so curl normally ends by itself
    // first.
    return RunServing(QStringLiteral("curl"), QStringList{"-s", "--max-time", "100"} + args, bound);
}

// Both names are compared in lower case. Scanning starts after each CRLF, so the status line is
// never taken as a header, and a line without a colon is skipped. Example: for "HTTP/1.1 200
// OK\r\nContent-Type: text/html\r\n", Header("content-type") finds the colon after "Content-Type",
// skips one space and returns "text/html". A missing header gives "<absent>", which shows up
// readably in a failed comparison.
std::string Reply::Header(const std::string& name) const {
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        std::size_t colon = head.find(':', at);
        std::size_t end = head.find("\r\n", at);
        if (colon == std::string::npos || (end != std::string::npos && colon > end))
            continue;
        std::string key = head.substr(at, colon - at);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == lower) {
            std::size_t from = colon + 1;
            while (from < head.size() && head[from] == ' ')
                ++from;
            return head.substr(from, (end == std::string::npos ? head.size() : end) - from);
        }
    }
    return "<absent>";
}

std::string Reply::Status() const {
    return head.substr(0, head.find("\r\n"));
}

// The head keeps the CRLF that ends the last header (end + 2). The body starts after the blank
// line (end + 4). Without a blank line, everything is head and the body is empty.
Reply SplitReply(const std::string& raw) {
    Reply reply;
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) {
        reply.head = raw;
        return reply;
    }
    reply.head = raw.substr(0, end + 2);
    reply.body = raw.substr(end + 4);
    return reply;
}

// Creates any missing parent directories first. Binary mode writes the bytes unchanged.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The clock is installed before the document is made and is removed only at the very end of
// `TearDown`. The port is read from the document after it starts listening.
void ServerTest::SetUp() {
    InstallClock(&m_clock);
    m_root = corvanta::test::DataRoot() + "/www";
    std::filesystem::create_directories(m_root);
    m_settings.RegisterString("HttpSvr\\Home", m_root, 0);
    m_doc = std::make_unique<CHttpSvrDoc>(0, m_settings, m_handlers);
    ASSERT_TRUE(m_doc->StartListening());
    m_port = m_doc->GetPort();
}

// The order matters: listening stops and the document goes first. Request sockets outlive it, and
// the clock stays installed until they are all gone.
void ServerTest::TearDown() {
    if (m_doc)
        m_doc->StopListening();
    m_doc.reset();
    // Connections end by themselves once their peers are gone.
    EXPECT_TRUE(SpinUntil([] { return CRequestSocket::LiveCount() == 0; }, 60s));
    SpinFor(50ms); // let the deferred deletions run
    InstallClock(nullptr);
}

std::string ServerTest::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// `-i` puts the reply head into the output so `SplitReply` can separate it. `--path-as-is` sends
// dot segments without normalizing them. `extra` options go before the URL.
std::string ServerTest::Fetch(const std::string& path, QStringList extra) {
    ProgramResult result =
        Curl(QStringList{"-i", "--path-as-is"} + extra + QStringList{QString::fromStdString(Url(path))});
    EXPECT_EQ(result.exitCode, 0) << path << " " << result.err.toStdString();
    return result.out.toStdString();
}

// Every failure leaves `m_fd` at -1, so `Connected()` returns false.
RawClient::RawClient(int port, int receiveBuffer, const std::string& from, int maxSegment) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    timeval bound{60, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound); // also bounds the connect
    if (receiveBuffer > 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (maxSegment > 0)
        setsockopt(m_fd, IPPROTO_TCP, TCP_MAXSEG, &maxSegment, sizeof maxSegment);
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
            bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            platform::CloseSocket(m_fd);
            m_fd = -1;
            return;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect, bounded by the send time-out set above.
    bool connected = connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (!connected && errno == EINTR) {
        // A signal cut the wait short; the connection goes on: wait for it, at most the same bound.
        pollfd wait{m_fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected = poll(&wait, 1, 60000) == 1 &&
                    getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    if (!connected) {
        platform::CloseSocket(m_fd);
        m_fd = -1;
    } else if (corvanta::test::DropSelfConnection(m_fd)) {
        m_fd = -1; // no server there: the connection reached itself
    }
}

RawClient::~RawClient() {
    platform::CloseSocket(m_fd);
}

// Loops over partial sends. `MSG_NOSIGNAL` makes a closed peer produce an error return instead of
// SIGPIPE.
bool RawClient::Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void RawClient::ShutdownWrite() {
    shutdown(m_fd, SHUT_WR);
}

void RawClient::Reset() {
    platform::CloseSocketWithReset(m_fd);
    m_fd = -1;
}

// A time-out or reset returns false. Bytes read before that stay in `out`.
bool RawClient::ReadAll(std::string& out) {
    char block[65536];
    while (true) {
        ssize_t n = recv(m_fd, block, sizeof block, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        out.append(block, static_cast<std::size_t>(n));
    }
}

// Asks for no more than what is still missing, and stops early at end-of-file, error or time-out.
std::string RawClient::Read(std::size_t n) {
    std::string out;
    char block[65536];
    while (out.size() < n) {
        ssize_t got = recv(m_fd, block, std::min(sizeof block, n - out.size()), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.append(block, static_cast<std::size_t>(got));
    }
    return out;
}

std::vector<std::string> FloodAddresses(int count) {
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i)
        addresses.push_back("127.0.0." + std::to_string(2 + i));
    return addresses;
}

FloodProcess::FloodProcess(int port, const std::vector<std::string>& from, int perAddress,
                           const std::string& bytes, int receiveBuffer) {
    // Everything the child needs is made here: after the fork it makes system calls only.
    std::vector<sockaddr_in> sources;
    for (const std::string& address : from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) == 1)
            sources.push_back(local);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // `ready` carries the child's single "done" byte to the parent. The child blocks reading
    // `hold` until the parent closes its write end.
    int ready[2] = {-1, -1}, hold[2] = {-1, -1};
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(hold, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(ready[0]);
        close(hold[1]);
        // Raises the child's soft descriptor limit to its hard limit, so it can hold more
        // connections.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        bool accepting = true;
        // Stops at the first socket, bind or connect failure. Connections already made stay open.
        for (std::size_t a = 0; a < sources.size() && accepting; ++a)
            for (int i = 0; i < perAddress && accepting; ++i) {
                const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                if (fd >= 0 && receiveBuffer > 0)
                    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
                if (fd < 0 ||
                    bind(fd, reinterpret_cast<const sockaddr*>(&sources[a]), sizeof sources[a]) != 0) {
                    accepting = false;
                    break;
                }
                if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                    pollfd wait{fd, POLLOUT, 0};
                    // A non-blocking connect normally returns EINPROGRESS. It counts only if the
                    // socket becomes writable within 2000 ms.
                    accepting = errno == EINPROGRESS && poll(&wait, 1, 2000) == 1;
                }
                if (accepting && !bytes.empty()) {
                    [[maybe_unused]] ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                }
            }
        // Written even after an early stop, so `WaitConnected` returns true once the child has
        // stopped connecting, however many connections it made.
        [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
        char byte = 0;
        // Returns on end-of-file when the parent closes `m_hold` or exits. Only EINTR retries.
        while (read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // `_exit` ends the child without running the parent's exit handlers.
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    m_ready = ready[0];
    m_hold = hold[1];
    // After a failed fork, both pipe ends are closed and `m_pid` stays negative, so the destructor
    // does nothing.
    if (m_pid < 0) {
        close(m_ready);
        close(m_hold);
        m_ready = m_hold = -1;
    }
}

// Closing `m_hold` lets the child's read return, and its connections close as it exits. It is
// reaped within 10 s or killed.
FloodProcess::~FloodProcess() {
    if (m_pid <= 0)
        return;
    close(m_hold);
    close(m_ready);
    int status = 0;
    if (!SpinUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10s)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0); // a killed child ends at once
    }
}

// Polls `ready` with a zero wait inside `SpinUntil`, so the server keeps accepting while the child
// connects.
bool FloodProcess::WaitConnected(std::chrono::milliseconds bound) {
    return m_ready >= 0 && SpinUntil(
                               [&] {
                                   pollfd wait{m_ready, POLLIN, 0};
                                   return poll(&wait, 1, 0) == 1;
                               },
                               bound);
}

// Changes only the soft limit and keeps the hard one. `m_ok` stays false if reading or setting the
// limit fails, for example when the requested value exceeds the hard limit.
LoweredDescriptorLimit::LoweredDescriptorLimit(long limit) {
    rlimit now{};
    if (getrlimit(RLIMIT_NOFILE, &now) != 0)
        return;
    m_before = static_cast<long>(now.rlim_cur);
    now.rlim_cur = static_cast<rlim_t>(limit);
    m_ok = setrlimit(RLIMIT_NOFILE, &now) == 0;
}

// Restores the saved soft limit, but only if the constructor actually changed it.
LoweredDescriptorLimit::~LoweredDescriptorLimit() {
    if (!m_ok)
        return;
    rlimit now{};
    getrlimit(RLIMIT_NOFILE, &now);
    now.rlim_cur = static_cast<rlim_t>(m_before);
    setrlimit(RLIMIT_NOFILE, &now);
}

} // namespace webtest
