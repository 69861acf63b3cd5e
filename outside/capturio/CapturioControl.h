#pragma once
// The library's links to the rest of the system, each one small seam with a harmless default (the
// failure message needs none: it is posted with platform::PostMessage):
//   - where the synthetic camera learns the pose of the head it is bound to (default: the head
//     service's pose mappings, CMappedHeadPose; without them the pose stays at pan 0, tilt 0,
//     zoom 100 %; tests set poses of their own);
//   - the synthetic camera's loss and return, for tests.

#include "outside/HeadPose.h"
#include "platform/WinTypes.h"

#include <memory>
#include <mutex>

namespace capturio {

class IHeadPoseSource {
public:
    virtual ~IHeadPoseSource() = default;
    // The current pose of the head with this handle; false when it is unknown (the camera then
    // keeps the pose it had).
    virtual bool ReadPose(int head, outside::HeadPose& pose) = 0;
};

// One pose for every head, changed at will (tests, and the default with no head service).
class CFixedHeadPose : public IHeadPoseSource {
public:
    bool ReadPose(int head, outside::HeadPose& pose) override;
    void SetPose(const outside::HeadPose& pose);

private:
    std::mutex m_lock;
    outside::HeadPose m_pose;
};

// Null restores the default (the head service's mappings). Read by the synthetic camera for every
// frame.
void SetHeadPoseSource(std::shared_ptr<IHeadPoseSource> source);
std::shared_ptr<IHeadPoseSource> HeadPoseSource();

// Unplugs (lost = true) or replugs the synthetic camera with this number ("synthetic:N"). A camera
// that streams reports the loss with its next frame; opening it fails until it is back. The stored
// setting "Lost" of the camera does the same across processes.
void SetSyntheticDeviceLost(int number, bool lost);

} // namespace capturio
