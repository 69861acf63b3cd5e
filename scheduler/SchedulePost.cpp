/*
 * Hands a schedule post to platform::PostMessage unchanged and returns its result.
 */
#include "scheduler/SchedulePost.h"

#include "platform/Messages.h"

BOOL PostScheduleMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
    return platform::PostMessage(window, message, wParam, lParam);
}
