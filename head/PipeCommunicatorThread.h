#pragma once
// A pipe server run by a worker thread: the thread waits for its next command or for a client of
// the pipe, whichever comes first. It sleeps until one of them comes (a queued command or the stop
// wakes it at once); each wait for a client is bounded by kClientWaitMs, after which it looks again.

#include "common/ThreadATL.h"
#include "head/PipeCommunicator.h"
#include "platform/PollEvent.h"

class CPipeCommunicatorThread : public CPipeCommunicator, public ThreadATL::CThread {
public:
    // Produced by WaitCommandOrClient when a client connected.
    static constexpr UINT CMD_CLIENT = 9;

    CPipeCommunicatorThread() = default;
    // The thread must be gone before the members it serves.
    ~CPipeCommunicatorThread() override;

    // As the base's, but a stop also ends the thread's waits on the pipe at once.
    void Start();
    BOOL Stop(DWORD& exitCode);
    void Kill();

protected:
    // The oldest queued command; else waits for a command or, while the pipe is open, a client
    // (CMD_CLIENT). A stop request answers CMD_STOP.
    void WaitCommandOrClient(UINT& code, void*& param);
    void OnCommandQueued() override { m_wake.Set(); }

private:
    // Set by a queued command and by the stop: the wait for a client ends at once on it.
    platform::CPollEvent m_wake;
};
