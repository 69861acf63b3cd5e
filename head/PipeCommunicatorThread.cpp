#include "head/PipeCommunicatorThread.h"

namespace {
// The longest single wait for a client; commands and the stop end it at once.
constexpr DWORD kClientWaitMs = 60000;
// A broken pipe: the thread waits for commands only, this long at a time.
constexpr DWORD kCommandLookMs = 250;
} // namespace

CPipeCommunicatorThread::~CPipeCommunicatorThread() {
    // The handler uses this object's pipe and events: wait for its end, however long a transaction
    // takes (a slow end is reported on stderr).
    m_stop.Set();
    m_wake.Set();
    StopAndWaitForEnd();
}

void CPipeCommunicatorThread::Start() {
    m_stop.Reset();
    m_wake.Reset();
    ThreadATL::CThread::Start();
}

BOOL CPipeCommunicatorThread::Stop(DWORD& exitCode) {
    m_stop.Set();
    m_wake.Set();
    return ThreadATL::CThread::Stop(exitCode);
}

void CPipeCommunicatorThread::Kill() {
    m_stop.Set();
    m_wake.Set();
    ThreadATL::CThread::Kill();
}

void CPipeCommunicatorThread::WaitCommandOrClient(UINT& code, void*& param) {
    for (;;) {
        // Cleared before the queue is read, so a command queued after the look still wakes the wait.
        m_wake.Reset();
        if (GetCommand(code, param))
            return;
        param = nullptr;
        if (m_stop.IsSet()) {
            code = CMD_STOP;
            return;
        }
        if (!m_open) {
            WaitCommand(code, param, INFINITE);
            return;
        }
        LONG result = m_pipe.WaitForClient(kClientWaitMs, m_wake.Fd());
        if (result == ERROR_SUCCESS) {
            code = CMD_CLIENT;
            return;
        }
        if (result == ERROR_PIPE_CONNECTED) {
            m_pipe.Disconnect();
        } else if (result != ERROR_SEM_TIMEOUT && result != ERROR_OPERATION_ABORTED) {
            // A broken pipe: wait for commands only, a look at a time.
            WaitCommand(code, param, kCommandLookMs);
            if (code != CMD_TIMEOUT)
                return;
        }
    }
}
