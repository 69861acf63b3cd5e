#pragma once
// A child process (CreateProcess, WaitForSingleObject on its handle, GetExitCodeProcess,
// TerminateProcess): started from an argument list, never through a shell, in a chosen working
// folder, inheriting nothing but standard input, output and error (every other descriptor of the
// parent stays behind, whether or not it was opened close-on-exec). The child keeps the parent's
// environment unless the start's options give one; the options can also put pipes on its standard
// input and output and start it in a process group of its own.
//
// A CProcess that is destroyed or closed while its child still runs lets the child go on and
// collects its exit in the background, so no zombie stays behind.

#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a start may set beyond the argument list and the folder.
struct ProcessStartOptions {
    bool replaceEnvironment = false;      // the child gets exactly `environment`
    std::vector<std::string> environment; // "NAME=value" entries
    bool pipeInput = false;               // standard input from a pipe (InputPipe)
    bool pipeOutput = false;              // standard output into a pipe (OutputPipe)
    bool discardErrors = false;           // standard error to /dev/null
    bool newProcessGroup = false;         // the child leads a process group of its own
};

class CProcess {
public:
    CProcess() = default;
    ~CProcess();
    CProcess(CProcess&& other) noexcept;
    CProcess& operator=(CProcess&& other) noexcept;
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // argv[0] is the program: a path, or a name looked up in PATH. An empty workingFolder keeps
    // the parent's. False when a child already runs under this object or the program cannot be
    // started (Error/ErrorText tell why).
    bool Start(const std::vector<std::string>& argv, const std::string& workingFolder = {});
    bool Start(const std::vector<std::string>& argv, const std::string& workingFolder,
               const ProcessStartOptions& options);

    // The parent's ends of the pipes a start asked for (non-blocking, close-on-exec), -1 without
    // one. The object closes them; CloseInput/CloseOutput close one early (the child sees its end).
    int InputPipe() const { return m_input; }
    int OutputPipe() const { return m_output; }
    void CloseInput();
    void CloseOutput();
    // Sends the signal to every process of the child's group (a start with newProcessGroup); false
    // when there is no such group or none of it is left.
    bool SignalGroup(int signal);

    bool IsStarted() const { return m_pid > 0; }
    std::int32_t Pid() const { return m_pid; }
    // A descriptor that turns readable once the child has ended (its pid descriptor); -1 without a
    // child or on kernels without pid descriptors. The object keeps and closes it: a watcher that
    // may outlive the object watches a copy (dup) of it.
    int EndDescriptor() const { return m_pidFd; }
    bool IsAlive();
    // WAIT_OBJECT_0 when the child has ended (at once or within timeoutMs), else WAIT_TIMEOUT;
    // WAIT_FAILED without a child. Waits at most timeoutMs (INFINITE: until the child ends).
    DWORD Wait(DWORD timeoutMs = INFINITE);
    // STILL_ACTIVE while it runs; its exit status; 128 + the signal that ended it; or the code given
    // to Terminate.
    DWORD ExitCode();
    // The child has ended by a signal (not by Terminate's kill).
    bool EndedBySignal() const { return m_exited && m_signaled; }
    // Asks the child to end (SIGTERM) and returns at once; false when it is not running.
    bool RequestStop();
    // Kills the child (SIGKILL) and collects it; its exit code becomes exitCode. Waits only for the
    // kernel to end the killed child, which nothing can delay.
    bool Terminate(DWORD exitCode = 0);
    // Lets the child go without waiting for it.
    void Close();

    // errno of the last failed Start, and its text.
    int Error() const { return m_error; }
    std::string ErrorText() const;

private:
    bool Reap(int flags);

    std::int32_t m_pid = -1;
    int m_pidFd = -1;
    bool m_exited = false;
    DWORD m_exitCode = 0;
    int m_error = 0;
    int m_input = -1;
    int m_output = -1;
    bool m_ownGroup = false;
    bool m_signaled = false;
};

// The descriptors open in this process, lowest first.
std::vector<int> OpenDescriptors();

} // namespace platform
