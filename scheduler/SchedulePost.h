#pragma once
// The one place where schedules reach a window: every ScheduleStateMessage is posted with
// platform::PostMessage. A refused post leaves the schedule's state unposted, so it is tried again at
// the next tick. Tests take the posts with platform::CMessageRecorder.

#include "platform/WinTypes.h"

#include <cstdint>

// Window ids are int32, as everywhere in the suite; a post never blocks. FALSE when it was refused.
BOOL PostScheduleMessage(std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam);
