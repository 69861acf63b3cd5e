#include "head/PipeCommunicatorThread.h"

namespace {
// How often a thread that waits for a client looks at commands that were queued without waking it.
constexpr DWORD kCommandLookMs = 250;
} // namespace

CPipeCommunicatorThread::~CPipeCommunicatorThread() {
    // The handler uses this object's pipe and events: wait for its end, however long a transaction
    // takes (a slow end is reported on stderr).
    m_stop.Set();
    StopAndWaitForEnd();
}

void CPipeCommunicatorThread::Start() {
    m_stop.Reset();
    ThreadATL::CThread::Start();
}

BOOL CPipeCommunicatorThread::Stop(DWORD& exitCode) {
    m_stop.Set();
    return ThreadATL::CThread::Stop(exitCode);
}

void CPipeCommunicatorThread::Kill() {
    m_stop.Set();
    ThreadATL::CThread::Kill();
}

void CPipeCommunicatorThread::WaitCommandOrClient(UINT& code, void*& param) {
    for (;;) {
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
        LONG result = m_pipe.WaitForClient(kCommandLookMs, m_stop.Fd());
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
