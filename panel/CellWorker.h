#pragma once
// What a camera cell and its worker thread share: one command at a time (a CellCommand and head
// values), posted by the cell, run by the worker, its end told to the cell's window
// (WM_CELL_WORKER_DONE with the command and its CellResult). The worker holds this state by its own
// reference, so a worker that outlives its cell touches nothing of it.
//
// Waits: Stop waits at most 10 s for the worker (only a lookup or a connect can hold it that long);
// a worker still running then finishes on its own.

#include "panel/PanelMessages.h"
#include "panel/Talk2Vrel.h"
#include "platform/WinTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The worker's commands. Both cells log in, read the status and the viewpoints; a remote cell also
// fetches frames and moves the head every way, a local cell (whose camera shows its own video)
// moves to a viewpoint, home and zooms.
enum class CellCommand : int {
    GuestLogin = 0,
    Login = 1,
    Status = 2,
    Viewpoints = 3,
    Frame = 4,
    CenterOn = 5, // a click in the picture: move by pixels, relative
    MoveTo = 6,   // a viewpoint's pan and tilt: move by pixels, absolute
    Pan = 7,
    Tilt = 8,
    Home = 9,
    Zoom = 10,
    TrackingOff = 11,
    ColorTracking = 12,
    MotionTracking = 13,
    TrackingPoint = 14,
};

// A command's result as the host's requests give it; a frame's result is its length when positive.
enum CellResult : int {
    // A frame the host answered with, cut short.
    kCellCutShort = CTalk2Vrel::kFrameCutShort,
    kCellLookupFailed = -2, // the remote access service did not give the host's address
    kCellNoReply = -1,
    kCellRefused = 0, // answered but empty, refused or unusable
    kCellOk = 1,
};

// A head command's values.
struct CellParams {
    int x = 0, y = 0, zoom = 0, step = 0;
};

struct CellWorkerShared {
    static constexpr UINT kWorkerDone = WM_CELL_WORKER_DONE;

    virtual ~CellWorkerShared() = default;

    std::mutex lock; // the cell lock: command, idle flag, quit and the replies below
    std::condition_variable wake;
    std::condition_variable done;
    bool quit = false;
    bool finished = false;
    bool command = false;
    CellCommand code = CellCommand::GuestLogin;
    bool idle = true;
    CellParams params;
    std::shared_ptr<CTalk2Vrel> talk;
    HWND window = 0;
    bool voiceEnabled = false;
    int talkToMe = 0, talkButton = 0;
    ControlReply reply;
    bool replyHasPosition = false;
    std::vector<CViewPoint> viewpoints;

    // The worker thread's body: runs the posted commands until told to quit.
    static void Work(std::shared_ptr<CellWorkerShared> shared);

    // The cell: no command posted or running.
    bool Idle();
    // The cell: the worker's next command.
    void Post(CellCommand code, const CellParams& params, bool voiceEnabled);
    // The cell: ends the running request and the worker, waiting at most 10 s for it.
    void Stop(std::thread& worker);

protected:
    // The worker, under the lock, as it takes a command.
    virtual void Taken() {}
    // The worker: the frame command (a cell without frames refuses it).
    virtual int FetchFrame() { return kCellNoReply; }
    // The worker, after a command ran.
    virtual void Ran() {}
    // The worker, idle again: tells the cell's window the command's end.
    virtual void Tell(CellCommand code, int result);

private:
    // The worker: waits for the next command; false when told to quit.
    bool Next(CellCommand& code, CellParams& params);
    int Run(CellCommand code, const CellParams& params);
    // The worker: is idle, then tells the cell the command's result.
    void Report(CellCommand code, int result);
    int FetchViewpoints();
    void KeepPosition(int result, const ControlReply& position);
};
