/*
 * Runs the inputra helper as a child process and collects what it writes, and builds the text
 * block the tool prints for one device. RunInputra builds argv and an environment (through
 * Environment), spawns the helper with stdin on /dev/null and stdout and stderr on two separate
 * pipes, then reads both pipes with poll until both close or the 60 s bound runs out. It then
 * waits on a pidfd for the remaining time and reaps the child, killing it if it has not ended. The
 * bound covers reading and waiting together, and status stays -1 whenever the child was not reaped
 * normally.
 */
#include "tests/crossbar/CrossbarTestSupport.h"

#include "tests/support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace crossbar::test {

namespace {

// One deadline for the whole run, shared by the reading loop and the wait for exit, not a fresh
// bound for each.
constexpr auto kRunBound = std::chrono::seconds(60);

// Keeps every current variable whose name (text before the first '=') is not a key of changes,
// then appends the keys that have a value; {"A": nullopt} drops A, {"A": "1"} replaces it with
// A=1.
std::vector<std::string> Environment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (!changes.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    return env;
}

} // namespace

InputraRun RunInputra(const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env, bool closedOutput) {
    InputraRun run;
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 actions give the child
    // copies on 1 and 2 without the flag.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    // argv[0] is also the file spawned, and posix_spawn does no PATH search, so the helper path
    // must be complete.
    std::vector<std::string> argv = {corvanta::test::HelperPath("inputra")};
    argv.insert(argv.end(), args.begin(), args.end());
    // argp and envp point into the strings of argv and envs, which must stay alive until
    // posix_spawn has returned.
    std::vector<char*> argp;
    for (std::string& a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<std::string> envs = Environment(env);
    std::vector<char*> envp;
    for (std::string& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The read end is closed before spawning, so the child writes into a pipe with no reader and
    // gets SIGPIPE or EPIPE; -1 makes poll and the loop skip it.
    if (closedOutput) {
        ::close(out[0]);
        out[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is /dev/null so the child can never wait on the test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // On failure rc is nonzero, the loop below is skipped and the run comes back with status -1
    // and empty texts.
    int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + kRunBound;
    int fds[2] = {out[0], err[0]};
    std::string* texts[2] = {&run.out, &run.err};
    while (rc == 0 && (fds[0] >= 0 || fds[1] >= 0)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // poll ignores entries with a negative fd, so a pipe already closed can stay in the array.
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        int n = ::poll(p, 2, static_cast<int>(left.count()));
        // A signal retries the wait; a timeout (0) or any other error ends the reading.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe reports POLLHUP in revents, so the read below returns 0 and the pipe
            // is closed.
            if (fds[i] < 0 || !p[i].revents)
                continue;
            char buf[4096];
            ssize_t got = ::read(fds[i], buf, sizeof buf);
            if (got > 0) {
                texts[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
            }
        }
    }
    // After a timeout some pipes are still open and are closed here.
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    if (rc != 0)
        return run;
    // Its output is closed, so it is ending; one that has not ended by the deadline is ended here.
    int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{pidFd, POLLIN, 0};
    // Only EINTR repeats the poll, with the time left recomputed; a timeout or readiness ends the
    // wait.
    while (pidFd >= 0 && left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) < 0 &&
           errno == EINTR)
        left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    if (pidFd >= 0)
        ::close(pidFd);
    int status = 0;
    // A child not yet ended is killed and reaped, and status stays -1.
    if (waitpid(pid, &status, WNOHANG) != pid) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return run;
    }
    // A signal gives 128 plus its number, e.g. SIGKILL (9) gives 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Block("Webcam", "fake:b") gives a rule of 35 '=', then "type : 6", "name : Webcam", "path :
// fake:b" and the rule again, each on its own line.
std::string Block(const std::string& name, const std::string& path) {
    const std::string rule(35, '=');
    return rule + "\ntype : 6\nname : " + name + "\npath : " + path + "\n" + rule + "\n";
}

} // namespace crossbar::test
