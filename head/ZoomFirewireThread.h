#pragma once
// CZoomFirewireThread: runs a camcorder's zoom motor for a planned time. It opens the camcorder
// with a capture object of its own, and is driven only by commands: 9 starts a zoom run in the
// set direction for the set duration, 10 stops it, 11 zooms fully out. While zooming (state 7) it
// looks every 20 ms whether the time is up or the camcorder stopped by itself.
//
// The direction and duration of the run in progress are shared with the provider's thread, so they
// are atomic; AddDuration lengthens a run in progress without restarting it. A run's own direction
// and duration travel with its start command, so that a zoom out queued before it cannot turn it. Waits: the
// camcorder's confirmation at most 50 polls 10 ms apart (a stop request ends them at once). What the handler
// uses lives in a block it shares, so an abandoned run never touches a freed object.

#include "common/Thread.h"

#include <atomic>
#include <memory>

class ICamcorder;
class IZoomCapture;

class CZoomFirewireThread : public CThread {
public:
    static constexpr UINT CMD_ZOOM_START = 9;
    static constexpr UINT CMD_ZOOM_STOP = 10;
    static constexpr UINT CMD_ZOOM_OUT = 11;
    static constexpr int STATE_ZOOMING = 7;
    static constexpr DWORD kTickMs = 20;
    static constexpr int kConfirmPolls = 50;
    static constexpr DWORD kConfirmPollMs = 10;

    // The capture object opens the device on this thread while the starter waits for it.
    CZoomFirewireThread(int deviceIndex, IZoomCapture& capture);
    ~CZoomFirewireThread() override;

    // Posts command 9 for a run in direction (1 in, -1 out) for ms milliseconds.
    void PostZoomStart(int direction, unsigned ms);
    void AddDuration(unsigned ms) { m_shared->duration += ms; }
    int GetDirection() const { return m_shared->direction; }

protected:
    DWORD ThreadHandler() override;

private:
    struct Shared {
        std::atomic<int> direction{0};
        std::atomic<unsigned> duration{0};
        std::shared_ptr<ICamcorder> camcorder;
    };
    bool StartRun(Shared& shared, DWORD& timeout, unsigned& elapsed);
    void StopRun(Shared& shared, DWORD& timeout);
    // Polls the zoom status until it reports direction; false after the last poll or a stop.
    bool WaitForStatus(Shared& shared, int direction);

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    int m_deviceIndex = 0;
    IZoomCapture* m_capture = nullptr;
};
