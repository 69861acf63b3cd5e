#include "panel/CellWorker.h"

#include "platform/Messages.h"

#include <chrono>

bool CellWorkerShared::Idle() {
    std::lock_guard guard(lock);
    return idle;
}

void CellWorkerShared::Post(int newCode, const CellParams& newParams, bool newVoiceEnabled) {
    {
        std::lock_guard guard(lock);
        idle = false;
        code = newCode;
        params = newParams;
        voiceEnabled = newVoiceEnabled;
        command = true;
    }
    wake.notify_all();
}

void CellWorkerShared::Stop(std::thread& worker) {
    {
        std::lock_guard guard(lock);
        quit = true;
    }
    wake.notify_all();
    // The running request ends at once: the teardown never waits on a host.
    talk->Stop();
    if (!worker.joinable())
        return;
    std::unique_lock guard(lock);
    const bool ended = done.wait_for(guard, std::chrono::seconds(10), [this] { return finished; });
    guard.unlock();
    if (ended)
        worker.join();
    else
        worker.detach();
}

bool CellWorkerShared::Next(int& nextCode, CellParams& nextParams, const std::function<void()>& taken) {
    std::unique_lock guard(lock);
    wake.wait(guard, [this] { return quit || command; });
    if (quit) {
        finished = true;
        done.notify_all();
        return false;
    }
    command = false;
    nextCode = code;
    nextParams = params;
    if (taken)
        taken();
    return true;
}

void CellWorkerShared::Report(int doneCode, int result) {
    platform::PostMessage(window, kWorkerDone, static_cast<WPARAM>(doneCode), static_cast<LPARAM>(result));
    std::lock_guard guard(lock);
    idle = true;
}

int CellWorkerShared::FetchViewpoints() {
    std::vector<CViewPoint> list;
    const int result = talk->GetViewpoints(list);
    std::lock_guard guard(lock);
    viewpoints = list;
    return result;
}
