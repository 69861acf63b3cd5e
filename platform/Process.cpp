/*
 * Starts a child with posix_spawnp, optionally with pipes to its standard input and output, and
 * tracks it by pid. Every status query goes through Reap, which stores the exit code once waitpid
 * collects the child. A pidfd, when the kernel has one, lets Wait time out with poll. Results
 * follow Windows conventions such as WAIT_OBJECT_0, WAIT_TIMEOUT and STILL_ACTIVE. Close releases
 * the pipes and hands a child still running to a detached thread that collects it.
 */
#include "platform/Process.h"

#include "platform/Threads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

// Answers -1 where the system call is unavailable; Wait then falls back to sleeping and checking.
int PidFdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

CProcess::~CProcess() {
    Close();
}

// The moved-from object keeps pid and descriptors of -1, so its destructor closes nothing and
// starts no collecting thread.
CProcess::CProcess(CProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_pidFd(std::exchange(other.m_pidFd, -1)),
      m_exited(other.m_exited), m_exitCode(other.m_exitCode), m_error(other.m_error),
      m_input(std::exchange(other.m_input, -1)), m_output(std::exchange(other.m_output, -1)),
      m_ownGroup(other.m_ownGroup), m_signaled(other.m_signaled) {}

CProcess& CProcess::operator=(CProcess&& other) noexcept {
    if (this != &other) {
        Close();
        m_pid = std::exchange(other.m_pid, -1);
        m_pidFd = std::exchange(other.m_pidFd, -1);
        m_exited = other.m_exited;
        m_exitCode = other.m_exitCode;
        m_error = other.m_error;
        m_input = std::exchange(other.m_input, -1);
        m_output = std::exchange(other.m_output, -1);
        m_ownGroup = other.m_ownGroup;
        m_signaled = other.m_signaled;
    }
    return *this;
}

bool CProcess::Start(const std::vector<std::string>& argv, const std::string& workingFolder) {
    return Start(argv, workingFolder, ProcessStartOptions{});
}

bool CProcess::Start(const std::vector<std::string>& argv, const std::string& workingFolder,
                     const ProcessStartOptions& options) {
    // m_exited changes only inside Reap, so a child that ended unseen by Wait, IsAlive or ExitCode
    // still counts as running here.
    if (m_pid > 0 && !m_exited) {
        m_error = EBUSY;
        return false;
    }
    Close();
    m_exited = false;
    m_exitCode = 0;
    m_signaled = false;
    if (argv.empty() || argv[0].empty()) {
        m_error = EINVAL;
        return false;
    }
    std::vector<char*> args;
    // posix_spawnp takes non-const pointers. They point into argv and options, which outlive the
    // call.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::vector<char*> env;
    for (const auto& e : options.environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    int input[2] = {-1, -1}, output[2] = {-1, -1};
    auto closePipes = [&] {
        for (int fd : {input[0], input[1], output[0], output[1]})
            if (fd >= 0)
                close(fd);
    };
    // Both pipes are close-on-exec so the parent's ends never reach the child. The dup2 copies on
    // 0 and 1 lose that flag and so cross.
    if ((options.pipeInput && pipe2(input, O_CLOEXEC) != 0) ||
        (options.pipeOutput && pipe2(output, O_CLOEXEC) != 0)) {
        m_error = errno;
        closePipes();
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.pipeInput)
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    if (options.pipeOutput)
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (options.discardErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing but 0, 1 and 2 crosses: descriptors opened without O_CLOEXEC by any library included.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the default signal dispositions and an empty mask, whatever the parent set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 makes the child's pid its group id, which SignalGroup addresses as -m_pid.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno. It looks args[0] up on PATH
    // when the name has no slash.
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(),
                          options.replaceEnvironment ? env.data() : environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_error = rc;
        closePipes();
        return false;
    }
    // The child's ends stay with the child only.
    for (int* fd : {&input[0], &output[1]})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    m_input = input[1];
    m_output = output[0];
    for (int fd : {m_input, m_output})
        if (fd >= 0)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_ownGroup = options.newProcessGroup;
    m_pid = pid;
    m_pidFd = PidFdOpen(pid); // the child cannot be reaped before we do, so the pid is still its own
    m_error = 0;
    return true;
}

// WNOHANG asks without waiting and 0 blocks. A child ended by a signal gets 128 plus the signal,
// so SIGKILL (9) gives 137.
bool CProcess::Reap(int flags) {
    if (m_pid <= 0)
        return false;
    if (m_exited)
        return true;
    int status = 0;
    pid_t r;
    do
        r = waitpid(m_pid, &status, flags);
    while (r < 0 && errno == EINTR);
    // With WNOHANG, waitpid answers 0 while the child runs, which ends in false below.
    if (r == m_pid) {
        m_exited = true;
        if (WIFEXITED(status))
            m_exitCode = static_cast<DWORD>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            m_exitCode = static_cast<DWORD>(128 + WTERMSIG(status));
        m_signaled = WIFSIGNALED(status);
        return true;
    }
    if (r < 0 && errno == ECHILD) {
        m_exited = true; // collected by someone else; its status is lost
        return true;
    }
    return false;
}

bool CProcess::IsAlive() {
    return m_pid > 0 && !Reap(WNOHANG);
}

DWORD CProcess::Wait(DWORD timeoutMs) {
    if (m_pid <= 0)
        return WAIT_FAILED;
    if (Reap(WNOHANG))
        return WAIT_OBJECT_0;
    // INFINITE blocks in waitpid itself rather than in poll.
    if (timeoutMs == INFINITE)
        return Reap(0) ? WAIT_OBJECT_0 : WAIT_FAILED;
    if (m_pidFd >= 0) {
        pollfd p{m_pidFd, POLLIN, 0};
        int r;
        do
            r = poll(&p, 1, static_cast<int>(std::min<DWORD>(timeoutMs, 0x7fffffff)));
        while (r < 0 && errno == EINTR);
        // After a timeout, one more check without waiting catches an exit that came just at the
        // end.
        return r > 0 && Reap(0) ? WAIT_OBJECT_0 : (Reap(WNOHANG) ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    }
    // Without a pid descriptor (old kernel): look every few milliseconds.
    for (DWORD waited = 0; waited < timeoutMs; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Reap(WNOHANG))
            return WAIT_OBJECT_0;
    }
    return WAIT_TIMEOUT;
}

DWORD CProcess::ExitCode() {
    if (m_pid <= 0)
        return 0;
    return Reap(WNOHANG) ? m_exitCode : STILL_ACTIVE;
}

bool CProcess::RequestStop() {
    // SIGTERM lets the child end on its own terms; an exited child gives false.
    return m_pid > 0 && !Reap(WNOHANG) && kill(m_pid, SIGTERM) == 0;
}

bool CProcess::Terminate(DWORD exitCode) {
    if (m_pid <= 0 || Reap(WNOHANG))
        return false;
    if (kill(m_pid, SIGKILL) != 0)
        return false;
    // Collects the killed child, then replaces its 128+9 with the code asked for and clears
    // m_signaled.
    Reap(0);
    m_exitCode = exitCode;
    m_signaled = false;
    return true;
}

void CProcess::CloseInput() {
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
}

void CProcess::CloseOutput() {
    if (m_output >= 0)
        close(m_output);
    m_output = -1;
}

bool CProcess::SignalGroup(int signal) {
    // The group keeps the leader's id while any member lives, also after the leader was collected.
    return m_pid > 0 && m_ownGroup && kill(-m_pid, signal) == 0;
}

void CProcess::Close() {
    CloseInput();
    CloseOutput();
    // The check without waiting also stores the exit status of a child that has ended.
    if (m_pid > 0 && !Reap(WNOHANG)) {
        // Collect the child whenever it ends, so that it does not stay a zombie.
        std::thread([pid = m_pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    if (m_pidFd >= 0)
        close(m_pidFd);
    m_pidFd = -1;
    // m_exitCode and m_error survive Close, while the pid and group state are cleared so Start can
    // run again.
    m_pid = -1;
    m_exited = false;
    m_ownGroup = false;
}

std::string CProcess::ErrorText() const {
    // m_error holds the error number of the last failed Start, or 0 after a successful one.
    return m_error ? SystemErrorText(m_error) : std::string();
}

} // namespace platform

namespace platform {

std::vector<int> OpenDescriptors() {
    std::vector<int> open;
    const long limit = ::sysconf(_SC_OPEN_MAX);
    // A limit sysconf cannot give (-1) or one of 65536 or more makes 65536 the bound. Each number
    // below it is tested with F_GETFD, which fails on a closed descriptor.
    const int last = limit > 0 && limit < 65536 ? static_cast<int>(limit) : 65536;
    for (int fd = 0; fd < last; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            open.push_back(fd);
    return open;
}

} // namespace platform
