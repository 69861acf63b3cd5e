#pragma once
// Frames for the capture thread, reused once nobody holds them any more: the last holder of a frame
// (a grab, the preview, the capture thread itself) gives it back to the pool, whose few spare frames
// spare the thread an allocation per frame. The pool lives as long as any of its frames.

#include "outside/capturio/Frame.h"

#include <memory>
#include <mutex>
#include <vector>

namespace capturio {

class CFramePool : public std::enable_shared_from_this<CFramePool> {
public:
    static std::shared_ptr<CFramePool> Create() { return std::shared_ptr<CFramePool>(new CFramePool); }

    // A frame of that size, spare or new; throws std::bad_alloc when none can be had.
    std::shared_ptr<CFrame> Get(int width, int height);

private:
    CFramePool() = default;
    void GiveBack(CFrame* frame);

    static constexpr std::size_t kSpares = 4;
    std::mutex m_lock;
    std::vector<std::unique_ptr<CFrame>> m_spares;
};

} // namespace capturio
