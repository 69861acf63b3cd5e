/*
 * Hands out frames whose deleter returns them to the pool's spare list instead of freeing them.
 * Get reuses a spare of the same made size, and GiveBack drops the oldest spare once kSpares are
 * held.
 */
#include "outside/capturio/FramePool.h"

namespace capturio {

std::shared_ptr<CFrame> CFramePool::Get(int width, int height) {
    std::unique_ptr<CFrame> frame;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
            // Matches the made size, because a returned frame may still carry a Shrink; Restore
            // below resets it.
            if ((*it)->MadeWidth() == width && (*it)->MadeHeight() == height) {
                frame = std::move(*it);
                m_spares.erase(it);
                break;
            }
        }
    }
    if (!frame)
        frame = std::make_unique<CFrame>(width, height);
    frame->Restore();
    // The deleter holds a shared_ptr to the pool, so the pool has to come from Create and outlives
    // every frame it handed out.
    return std::shared_ptr<CFrame>(frame.release(),
                                   [pool = shared_from_this()](CFrame* done) { pool->GiveBack(done); });
}

void CFramePool::GiveBack(CFrame* frame) {
    std::unique_ptr<CFrame> owned(frame);
    std::lock_guard lock(m_lock);
    // Spares of a size no longer captured go first.
    if (m_spares.size() >= kSpares)
        m_spares.erase(m_spares.begin());
    m_spares.push_back(std::move(owned));
}

} // namespace capturio
