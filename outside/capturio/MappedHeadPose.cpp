/*
 * Opens each head's mapping lazily under one lock and reads its record through ReadHeadPose,
 * keeping that head's stuck counter between calls.
 */
#include "outside/capturio/MappedHeadPose.h"

namespace capturio {

bool CMappedHeadPose::ReadPose(int head, outside::HeadPose& pose) {
    std::lock_guard lock(m_lock);
    Head& h = m_heads[head];
    if (!h.mapping.IsOpen()) {
        auto now = std::chrono::steady_clock::now();
        // A default triedAt means the mapping was never tried. Otherwise a failed open is retried
        // only after a second has passed.
        if (h.triedAt != std::chrono::steady_clock::time_point{} && now - h.triedAt < std::chrono::seconds(1))
            return false;
        h.triedAt = now;
        if (h.mapping.Open(outside::HeadPoseMappingName(head), sizeof(outside::HeadPoseRecord)) !=
            ERROR_SUCCESS)
            return false;
    }
    return outside::ReadHeadPose(static_cast<outside::HeadPoseRecord*>(h.mapping.Data()), pose, &h.stuck);
}

} // namespace capturio
