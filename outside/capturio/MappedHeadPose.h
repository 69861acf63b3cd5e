#pragma once
// Head poses as the head service publishes them: one named mapping per head (outside/HeadPose.h).
// A head without a mapping (no service running) has no pose here, so the camera keeps the one it
// has; a missing mapping is looked for again at most once a second, and a record a dead writer left
// mid-update is waited for once, not on every frame, until a writer comes back.

#include "outside/capturio/CapturioControl.h"
#include "platform/NamedMapping.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

namespace capturio {

class CMappedHeadPose : public IHeadPoseSource {
public:
    bool ReadPose(int head, outside::HeadPose& pose) override;

private:
    struct Head {
        platform::CNamedMapping mapping;
        std::chrono::steady_clock::time_point triedAt{};
        std::uint32_t stuck = 0; // even: none (a counter left odd by a writer that died mid-update)
    };
    std::mutex m_lock;
    std::map<int, Head> m_heads;
};

} // namespace capturio
