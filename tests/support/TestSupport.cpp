#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvanta::test {

namespace {
std::string g_root;

// The pipe every keeper waits on. Only this process holds its write end (close-on-exec, never
// closed), so the keepers read its end when this process ends, however it ends.
int KeeperPipe() {
    static const int readEnd = [] {
        int ends[2];
        return pipe2(ends, O_CLOEXEC) == 0 ? ends[0] : -1;
    }();
    return readEnd;
}

// A small shell that leads a new process group and waits for this process to end; then it kills
// its group. A parent-death signal would not do: it kills only the direct child, not what that
// child started, and it comes when the starting thread ends rather than the process. It is spawned,
// not forked: a forked copy of a test process would share its pages copy-on-write for the whole
// case, and every page the test writes afterwards would cost a fault and a TLB flush.
pid_t StartKeeper() {
    const int pipeEnd = KeeperPipe();
    if (pipeEnd < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnd, 0);
    // Not the test's output: its reader would wait for the keeper.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // read ends at end of file: when the last write end closes, that is when this process is gone.
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char script[] = "read line; kill -KILL 0";
    char* args[] = {shell, option, script, nullptr};
    pid_t keeper = -1;
    const int rc = posix_spawn(&keeper, shell, &actions, &attr, args, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? keeper : -1;
}

void EndGroup(pid_t group, pid_t keeper) {
    if (group > 0)
        ::kill(-group, SIGKILL);
    if (keeper > 0)
        waitpid(keeper, nullptr, 0);
}
} // namespace

void SetDataRoot(const std::string& root) {
    g_root = root;
}

const std::string& DataRoot() {
    return g_root;
}

bool IsLibraryMapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + fileName) != std::string::npos;
}

std::string HelperPath(const std::string& target) {
    // Every program of the build lies next to the test programs.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find the test program's folder";
        return {};
    }
    std::string dir(self, static_cast<std::size_t>(n));
    dir.resize(dir.find_last_of('/'));
    std::string path = dir + "/" + target;
    if (access(path.c_str(), X_OK) != 0)
        ADD_FAILURE() << path << " is missing; add " << target << " to the test's HELPERS";
    return path;
}

ChildProcess::~ChildProcess() {
    // The whole group: what the child started goes with it.
    EndGroup(m_keeper, m_keeper);
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (m_in >= 0)
        close(m_in);
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : m_pid(o.m_pid), m_keeper(o.m_keeper), m_out(o.m_out), m_in(o.m_in), m_buffer(std::move(o.m_buffer)),
      m_reaped(o.m_reaped), m_status(o.m_status) {
    o.m_pid = o.m_keeper = -1;
    o.m_out = o.m_in = -1;
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    if (pipe2(in, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    // The child joins its keeper's group, so that it and everything it starts end with this process.
    m_keeper = StartKeeper();
    if (m_keeper <= 0) {
        for (int fd : {out[0], out[1], in[0], in[1]})
            close(fd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, m_keeper);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(&m_pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    m_out = out[0];
    m_in = in[1];
    if (rc != 0) {
        m_pid = -1;
        EndGroup(m_keeper, m_keeper);
        m_keeper = -1;
        return false;
    }
    return true;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_out < 0)
            return std::nullopt;
        pollfd p{m_out, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::nullopt;
        char buf[4096];
        ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) {
            if (m_buffer.empty())
                return std::nullopt;
            std::string line = std::move(m_buffer);
            m_buffer.clear();
            return line;
        }
        m_buffer.append(buf, static_cast<std::size_t>(n));
    }
}

std::string ChildProcess::ReadAll(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string all = std::move(m_buffer);
    m_buffer.clear();
    while (m_out >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_out, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[4096];
        ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0)
            break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
}

bool ChildProcess::WriteLine(const std::string& line) {
    std::string data = line + "\n";
    return m_in >= 0 && write(m_in, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

void ChildProcess::CloseInput() {
    if (m_in >= 0)
        close(m_in);
    m_in = -1;
}

void ChildProcess::Kill(int signal) {
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0)
        return std::nullopt;
    if (m_reaped)
        return m_status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        usleep(2000);
    }
}

RunResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    ChildProcess child;
    RunResult result;
    if (!child.Start(argv))
        return result;
    result.out = child.ReadAll(timeout);
    result.status = child.Wait(timeout).value_or(-1);
    return result;
}

bool DropSelfConnection(int fd) {
    sockaddr_storage own{}, peer{};
    socklen_t ownSize = sizeof own, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || ownSize != peerSize ||
        std::memcmp(&own, &peer, ownSize) != 0)
        return false;
    // A reset leaves no waiting state behind on the port.
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
    return true;
}

std::vector<std::string> HeadlessBrowserArguments(const std::string& url) {
    return {"--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-background-networking",
            "--no-first-run",
            "--disable-dev-shm-usage",
            "--user-data-dir=" + DataRoot() + "/chromium",
            "--virtual-time-budget=10000",
            "--dump-dom",
            url};
}

} // namespace corvanta::test
