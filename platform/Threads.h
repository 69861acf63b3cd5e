#pragma once
// Threads as the worker-thread classes need them: created detached with a chosen stack size, known
// by their kernel thread id, with a priority expressed as a nice value, and the system's text for
// an error number.

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// Runs body on a new detached thread. stackSize 0 takes the default; a smaller request than the
// default is raised to it (the size given to CreateThread was only the initial commit, the reserve
// stayed the default). Returns 0, or the error number when no thread could be made.
int StartDetachedThread(std::size_t stackSize, std::function<void()> body);

// Kernel id of the calling thread.
int CurrentThreadId();
// Id of this process.
int CurrentProcessId();

// Nice value of one thread of this process. Lowering it needs privileges, so that may fail.
bool SetThreadNice(int threadId, int nice);
bool GetThreadNice(int threadId, int& nice);

// The system's message for an error number, "" when it has none.
std::string SystemErrorText(int error);

} // namespace platform
