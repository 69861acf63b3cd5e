#include "scheduler/SchedulePost.h"

#include "platform/Messages.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
// Schedules switch the features of their window by posted messages; tests install a recorder.
std::shared_ptr<const SchedulePostFunction> g_post =
    std::make_shared<const SchedulePostFunction>(&platform::PostMessage);

} // namespace

void SetSchedulePost(SchedulePostFunction post) {
    auto installed = std::make_shared<const SchedulePostFunction>(
        post ? std::move(post) : SchedulePostFunction(&platform::PostMessage));
    std::lock_guard lock(g_mutex);
    g_post = std::move(installed);
}

BOOL PostScheduleMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::shared_ptr<const SchedulePostFunction> post;
    {
        std::lock_guard lock(g_mutex);
        post = g_post;
    }
    return (*post)(window, message, wParam, lParam);
}
