#pragma once
// The one place where schedules reach a window: every ScheduleStateMessage goes through
// PostScheduleMessage, which posts with platform::PostMessage unless a test installed a recorder.
// A refused post leaves the schedule's state unposted, so it is tried again at the next tick.

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>

// Window ids are int32, as everywhere in the suite; a post never blocks.
using SchedulePostFunction =
    std::function<BOOL(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam)>;

// Installs the function that posts; an empty function restores the default (platform::PostMessage).
void SetSchedulePost(SchedulePostFunction post);

// Posts through the installed function; FALSE when the post was refused.
BOOL PostScheduleMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
