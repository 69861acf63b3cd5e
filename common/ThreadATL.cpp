/*
 * Implements the template-library CThread by forwarding each call to the shared thread core with
 * fixed bounds: Stop waits 2 s, WaitUntilRunning checks 50 times, and Kill always stores exit code
 * 0.
 */
#include "common/ThreadATL.h"

#include "platform/Threads.h"

#include <mutex>

namespace ThreadATL {

namespace {
Internal::SyncTagList& Tags() {
    // Allocated and never freed, like the class lock, so running threads can still reach it at
    // process exit.
    static auto* tags = new Internal::SyncTagList;
    return *tags;
}
} // namespace

std::string FormatSystemError(DWORD error) {
    return platform::SystemErrorText(static_cast<int>(error));
}

CThread::CThread(void* owner, int userValue) : CThreadCore(owner, userValue, Tags(), true) {}

BOOL CThread::Stop(DWORD& exitCode) {
    // 20 x 100 ms gives the 2 s bound.
    return StopAndWait(exitCode, 20 * 100);
}

void CThread::Kill(BOOL quiet) {
    KillThread(0);
}

BOOL CThread::WaitUntilRunning() {
    return WaitForState(STATE_RUNNING, 50);
}

void CThread::PostStop() {
    PostCommand(CMD_STOP);
}

BOOL CThread::PostRunFront() {
    return PostCommandFront(CMD_RUN);
}

void CThread::ReleaseAllSyncTags() {
    // The class lock guards every tag list change.
    std::lock_guard<std::recursive_mutex> lock(Internal::ThreadClassLock());
    Tags().clear();
}

void CThread::Raise(const std::string& text, int code) {
    throw CThreadException(this, text, code);
}

} // namespace ThreadATL
