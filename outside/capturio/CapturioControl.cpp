#include "outside/capturio/CapturioControl.h"

#include "outside/capturio/MappedHeadPose.h"
#include "platform/Messages.h"

namespace capturio {

namespace {

std::mutex g_lock;

// The owner window hears of a lost device through a posted message; tests put a recorder here.
PostMessageFn DefaultPoster() {
    return [](std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
        platform::PostMessage(window, message, wParam, lParam);
    };
}

PostMessageFn& Poster() {
    static PostMessageFn post = DefaultPoster();
    return post;
}

std::shared_ptr<IHeadPoseSource>& PoseSource() {
    static std::shared_ptr<IHeadPoseSource> source = std::make_shared<CMappedHeadPose>();
    return source;
}

} // namespace

void SetPostMessage(PostMessageFn post) {
    std::lock_guard lock(g_lock);
    Poster() = post ? std::move(post) : DefaultPoster();
}

void PostToOwner(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    PostMessageFn post;
    {
        std::lock_guard lock(g_lock);
        post = Poster();
    }
    if (post)
        post(window, message, wParam, lParam);
}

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
    PoseSource() = source ? std::move(source) : std::make_shared<CMappedHeadPose>();
}

std::shared_ptr<IHeadPoseSource> HeadPoseSource() {
    std::lock_guard lock(g_lock);
    return PoseSource();
}

} // namespace capturio
