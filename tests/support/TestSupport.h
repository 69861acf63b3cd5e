#pragma once
// Shared test helpers: each test process gets its own data root, and tests can start the suite's
// helper programs as real second processes.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvanta::test {

// The temporary data root of this test process ($CORVANTA_HOME).
const std::string& DataRoot();

// Path of one of the suite's programs (a test's HELPERS); fails the test when it is missing.
std::string HelperPath(const std::string& target);
// Whether a shared library of that file name ("libcurl.so.4") is mapped into this process.
bool IsLibraryMapped(const std::string& fileName);

// A child process with its standard output readable line by line. It runs in a process group of its
// own that dies with this process, however this process ends, and with this object: whatever the
// child starts in its group goes too.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;

    // Starts argv[0] with the given arguments (no shell), inheriting the environment.
    bool Start(const std::vector<std::string>& argv);
    pid_t Pid() const { return m_pid; }
    // Next line of standard output (without the newline); nullopt at end of output or time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything left on standard output until the child closes it.
    std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool WriteLine(const std::string& line);
    // Ends the child's standard input.
    void CloseInput();
    void Kill(int signal = 9);
    // Exit status (or 128 + signal); nullopt on time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    pid_t m_pid = -1;
    pid_t m_keeper = -1; // leads the child's process group
    int m_out = -1;
    int m_in = -1;
    std::string m_buffer;
    bool m_reaped = false;
    int m_status = 0;
};

struct RunResult {
    int status = -1;
    std::string out;
};

// Runs a program to its end and collects its standard output.
RunResult RunProgram(const std::vector<std::string>& argv,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The arguments of a headless Chromium that loads url, runs its scripts for up to 10 s of virtual
// time and prints the page's DOM (its profile in the data root).
std::vector<std::string> HeadlessBrowserArguments(const std::string& url);

// A loopback connection that reached its own socket is reset and closed (true). Connecting again and
// again to a local port no one listens on walks through the source ports until it takes that very
// port: the connection then talks to itself, and a normal close would keep the port taken for a
// minute, so a server starting on it could not listen.
bool DropSelfConnection(int fd);

} // namespace corvanta::test
