/*
 * Holds the process-wide head pose source behind g_lock, created on first use as a
 * CMappedHeadPose, and the fixed-pose source, whose one pose is read and written under its own
 * mutex.
 */
#include "outside/capturio/CapturioControl.h"

#include "outside/capturio/MappedHeadPose.h"

namespace capturio {

namespace {

std::mutex g_lock;

std::shared_ptr<IHeadPoseSource>& PoseSource() {
    static std::shared_ptr<IHeadPoseSource> source = std::make_shared<CMappedHeadPose>();
    return source;
}

} // namespace

bool CFixedHeadPose::ReadPose(int, outside::HeadPose& pose) {
    std::lock_guard lock(m_lock);
    pose = m_pose;
    return true;
}

void CFixedHeadPose::SetPose(const outside::HeadPose& pose) {
    std::lock_guard lock(m_lock);
    m_pose = pose;
}

void SetHeadPoseSource(std::shared_ptr<IHeadPoseSource> source) {
    std::lock_guard lock(g_lock);
    // Null installs a new default, so HeadPoseSource never returns null. Callers keep any
    // shared_ptr they already got, even after a replacement.
    PoseSource() = source ? std::move(source) : std::make_shared<CMappedHeadPose>();
}

std::shared_ptr<IHeadPoseSource> HeadPoseSource() {
    std::lock_guard lock(g_lock);
    return PoseSource();
}

} // namespace capturio
