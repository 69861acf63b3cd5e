#pragma once
// The one place where schedules reach a window: every ScheduleStateMessage goes through
// PostScheduleMessage. Until the program installs its window layer here, posts go nowhere and
// report failure, so schedules keep their state unposted and try again at the next tick.

#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>

// Window ids are int32, as everywhere in the suite; a post never blocks.
using SchedulePostFunction =
    std::function<BOOL(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam)>;

// Installs the function that posts; an empty function restores the default (nothing is posted).
void SetSchedulePost(SchedulePostFunction post);

// Posts through the installed function; FALSE when none is installed or the post was refused.
BOOL PostScheduleMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
