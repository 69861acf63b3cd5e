#pragma once
// CSurveillanceThread: the stillness worker of the camera. It keeps the capture object the main
// window gives it (null while no camera is open) and takes the run, pause, continue and stop
// commands; the stillness frames it writes come with the surveillance capture code. Its handler
// waits for commands kCommandWaitMs at a time; a stop ends it at once.

#include "common/Thread.h"

#include <mutex>

class CCapvid;

class CSurveillanceThread : public CThread {
public:
    static constexpr DWORD kCommandWaitMs = 1000;

    CSurveillanceThread();
    ~CSurveillanceThread() override;

    // Any thread; the capture object stays the caller's.
    void SetCapvid(CCapvid* capvid);
    CCapvid* GetCapvid() const;

protected:
    DWORD ThreadHandler() override;

private:
    mutable std::mutex m_lock;
    CCapvid* m_capvid = nullptr;
};
