#pragma once
// CSurveillanceThread: the stillness worker of the camera. While running it stores one frame every
// interval, start to start: it asks its owner to save a frame, then waits the interval less what the
// save took. It keeps the capture object the main window gives it (null while no camera is open).
// Commands: start leaves it idle, run starts the interval (not while paused), pause waits for the
// next command, continue resumes a paused thread, stop ends it. A closed gate takes no frame and
// looks again after kGateClosedWaitMs.
// Waits: each command wait lasts at most the interval (or kGateClosedWaitMs); idle and paused it
// waits for the next command, and the owner's stop, always posted at shutdown, is one.

#include "common/Thread.h"
#include "recording/StillnessOwner.h"

#include <mutex>

class CCapvid;

class CSurveillanceThread : public CThread {
public:
    static constexpr DWORD kGateClosedWaitMs = 1000;

    CSurveillanceThread();
    ~CSurveillanceThread() override;

    // Any thread; the capture object stays the caller's.
    void SetCapvid(CCapvid* capvid);
    CCapvid* GetCapvid() const;
    // The owner the ticks call. Setting it waits for a tick in progress (one frame save, which waits
    // for nothing of this thread), so after SetOwner(nullptr) the old owner is never called again.
    void SetOwner(IStillnessOwner* owner);

protected:
    DWORD ThreadHandler() override;

private:
    void Tick();

    mutable std::mutex m_lock;
    CCapvid* m_capvid = nullptr;
    std::mutex m_ownerLock; // held while the owner is called
    IStillnessOwner* m_owner = nullptr;
    DWORD m_wait = INFINITE;
};
