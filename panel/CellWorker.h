#pragma once
// What a camera cell and its worker thread share: one command at a time (a code and head values),
// posted by the cell, run by the worker, its end told to the cell's window (kWorkerDone). The worker
// holds this state by its own reference, so a worker that outlives its cell touches nothing of it.
//
// Waits: Stop waits at most 10 s for the worker (only a lookup or a connect can hold it that long);
// a worker still running then finishes on its own.

#include "panel/Talk2Vrel.h"
#include "platform/WinTypes.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A head command's values.
struct CellParams {
    int x = 0, y = 0, zoom = 0, step = 0;
};

struct CellWorkerShared {
    static constexpr UINT kWorkerDone = 0x903;

    std::mutex lock; // the cell lock: command, idle flag, quit and the replies below
    std::condition_variable wake;
    std::condition_variable done;
    bool quit = false;
    bool finished = false;
    bool command = false;
    int code = 0;
    bool idle = true;
    CellParams params;
    std::shared_ptr<CTalk2Vrel> talk;
    HWND window = 0;
    bool voiceEnabled = false;
    int talkToMe = 0, talkButton = 0;
    ControlReply reply;
    bool replyHasPosition = false;
    std::vector<CViewPoint> viewpoints;

    // The cell: no command posted or running.
    bool Idle();
    // The cell: the worker's next command.
    void Post(int code, const CellParams& params, bool voiceEnabled);
    // The cell: ends the running request and the worker, waiting at most 10 s for it.
    void Stop(std::thread& worker);
    // The worker: waits for the next command; false when told to quit. taken runs under the lock
    // as the command is taken.
    bool Next(int& code, CellParams& params, const std::function<void()>& taken = {});
    // The worker: tells the cell the command's result, then is idle.
    void Report(int code, int result);
    // The worker: the host's viewpoints, kept for the cell.
    int FetchViewpoints();
};
