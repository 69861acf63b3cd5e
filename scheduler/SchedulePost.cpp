#include "scheduler/SchedulePost.h"

#include <memory>
#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<const SchedulePostFunction> g_post;

} // namespace

void SetSchedulePost(SchedulePostFunction post) {
    auto installed = post ? std::make_shared<const SchedulePostFunction>(std::move(post)) : nullptr;
    std::lock_guard lock(g_mutex);
    g_post = std::move(installed);
}

BOOL PostScheduleMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::shared_ptr<const SchedulePostFunction> post;
    {
        std::lock_guard lock(g_mutex);
        post = g_post;
    }
    return post ? (*post)(window, message, wParam, lParam) : FALSE;
}
