/*
 * Builds every CThread on CThreadCore with one shared tag list, and forwards stopping, killing and
 * error raising to the core.
 */
#include "common/Thread.h"

#include "platform/Threads.h"

namespace {
Internal::SyncTagList& Tags() {
    // This list is allocated once and never freed, so it outlives every thread object, even during
    // static destruction.
    static auto* tags = new Internal::SyncTagList;
    return *tags;
}
} // namespace

std::string FormatSystemError(DWORD error) {
    return platform::SystemErrorText(static_cast<int>(error));
}

CThread::CThread(void* owner, int userValue) : CThreadCore(owner, userValue, Tags(), false) {}

BOOL CThread::Stop(DWORD& exitCode, int n) {
    return StopAndWait(exitCode, n < 0 ? INFINITE : static_cast<DWORD>(n) * 100);
}

void CThread::Kill(DWORD exitCode, BOOL quiet) {
    KillThread(exitCode);
}

void CThread::Raise(const std::string& text, int code) {
    throw CThreadException(this, text, code);
}
