/*
 * A worker thread runs one command at a time for a camera cell. Work loops over three steps: Next
 * blocks on wake until Post sets command or Stop sets quit, Run sends the command through the
 * shared CTalk2Vrel, and Report marks the worker idle and posts kWorkerDone to the cell's window.
 * Post replaces any command not yet taken. Run stores the replies (position, status, viewpoints)
 * under the lock for the cell to read. Stop sets quit, ends the running request, and joins the
 * worker if it finishes within 10 s, else detaches it; Work's own shared_ptr keeps the state
 * alive.
 */
#include "panel/CellWorker.h"

#include "platform/Messages.h"

#include <chrono>

void CellWorkerShared::Work(std::shared_ptr<CellWorkerShared> shared) {
    // Next overwrites this before any use, so the initial value is never run.
    CellCommand code = CellCommand::GuestLogin;
    CellParams params;
    while (shared->Next(code, params)) {
        const int result = shared->Run(code, params);
        // Ran runs before Report, so the hook has finished before idle is set and the window is
        // told.
        shared->Ran();
        shared->Report(code, result);
    }
}

bool CellWorkerShared::Idle() {
    std::lock_guard guard(lock);
    return idle;
}

void CellWorkerShared::Post(CellCommand newCode, const CellParams& newParams, bool newVoiceEnabled) {
    {
        std::lock_guard guard(lock);
        // Idle stays false from the post until Report, after the run, sets it again.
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
    // A thread that never started, or was already joined or detached, has nothing to wait for.
    if (!worker.joinable())
        return;
    std::unique_lock guard(lock);
    // Next sets finished under the lock when it sees quit. The predicate also covers a worker that
    // finished before this wait began.
    const bool ended = done.wait_for(guard, std::chrono::seconds(10), [this] { return finished; });
    guard.unlock();
    if (ended)
        worker.join();
    else
        worker.detach();
}

bool CellWorkerShared::Next(CellCommand& nextCode, CellParams& nextParams) {
    std::unique_lock guard(lock);
    // Quit is checked first, so a command still pending when Stop runs is dropped.
    wake.wait(guard, [this] { return quit || command; });
    if (quit) {
        finished = true;
        done.notify_all();
        return false;
    }
    // Clearing the flag makes the next Post a new command. Taken runs while the lock is still
    // held.
    command = false;
    nextCode = code;
    nextParams = params;
    Taken();
    return true;
}

int CellWorkerShared::Run(CellCommand command, const CellParams& p) {
    CTalk2Vrel& host = *talk;
    ControlReply position;
    // Only the move lambda writes result; the other cases return their own value.
    int result = kCellNoReply;
    // A head move: the host's position comes back with its success.
    const auto move = [&](int kind, bool pixelFlag) {
        result = host.SendControl(p.x, p.y, p.zoom, p.step, kind, position, pixelFlag);
        KeepPosition(result, position);
        return result;
    };
    switch (command) {
    case CellCommand::GuestLogin:
        return host.GuestLogin();
    case CellCommand::Login:
        return host.Login();
    case CellCommand::Status: {
        bool voice = false;
        {
            std::lock_guard guard(lock);
            voice = voiceEnabled;
        }
        int toMe = 0, button = 0;
        host.GetStatus(&toMe, &button, voice);
        // Status also asks for the head's position; only a kCellOk answer replaces the kept reply.
        result = host.SendControl(0, 0, 0, 0, CTalk2Vrel::kPositionQuery, position, true);
        {
            std::lock_guard guard(lock);
            talkToMe = toMe;
            talkButton = button;
        }
        KeepPosition(result, position);
        return result;
    }
    case CellCommand::Viewpoints:
        return FetchViewpoints();
    case CellCommand::Frame:
        return FetchFrame();
    case CellCommand::CenterOn:
        return move(CTalk2Vrel::kMoveByPixels, true);
    case CellCommand::MoveTo:
        return move(CTalk2Vrel::kMoveByPixels, false);
    case CellCommand::Pan:
        return move(CTalk2Vrel::kPan, false);
    case CellCommand::Tilt:
        return move(CTalk2Vrel::kTilt, false);
    case CellCommand::Home:
        return move(CTalk2Vrel::kHome, false);
    case CellCommand::Zoom:
        return move(CTalk2Vrel::kZoom, false);
    case CellCommand::TrackingOff:
        // TrackingOff and TrackingPoint skip KeepPosition, so their reply never updates the kept
        // position.
        return host.SendControl(p.x, p.y, p.zoom, p.step, CTalk2Vrel::kTrackingOff, position, false);
    case CellCommand::ColorTracking:
        // Tracking is turned off first and that result is ignored; only the second send's result
        // is returned.
        host.SendControl(p.x, p.y, p.zoom, p.step, CTalk2Vrel::kTrackingOff, position, false);
        return host.SendControl(p.x, p.y, p.zoom, p.step, CTalk2Vrel::kColorTracking, position, false);
    case CellCommand::MotionTracking:
        host.SendControl(p.x, p.y, p.zoom, p.step, CTalk2Vrel::kTrackingOff, position, false);
        return host.SendControl(p.x, p.y, p.zoom, p.step, CTalk2Vrel::kMotionTracking, position, false);
    case CellCommand::TrackingPoint:
        return host.SendControl(p.x, p.y, p.zoom, p.step, CTalk2Vrel::kTrackingPoint, position, false);
    }
    // Reached only for a value outside the enum's listed commands.
    return kCellNoReply;
}

void CellWorkerShared::KeepPosition(int result, const ControlReply& position) {
    // A failed or refused command leaves the previous reply and its flag as they were.
    if (result != kCellOk)
        return;
    std::lock_guard guard(lock);
    reply = position;
    replyHasPosition = true;
}

void CellWorkerShared::Report(CellCommand doneCode, int result) {
    // Idle before the cell hears of the end: a command the cell posts on hearing it must find the
    // worker busy until it is taken, or a second post would replace it.
    {
        std::lock_guard guard(lock);
        idle = true;
    }
    Tell(doneCode, result);
}

void CellWorkerShared::Tell(CellCommand doneCode, int result) {
    platform::PostMessage(window, kWorkerDone, static_cast<WPARAM>(doneCode), static_cast<LPARAM>(result));
}

int CellWorkerShared::FetchViewpoints() {
    std::vector<CViewPoint> list;
    // Fetched without the lock so the cell is not blocked during the host request. The stored list
    // is replaced even when the request fails.
    const int result = talk->GetViewpoints(list);
    std::lock_guard guard(lock);
    viewpoints = list;
    return result;
}
