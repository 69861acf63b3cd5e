#pragma once
// Messages that the winpeer helper answers (shared by its tests and benchmarks).
#include "platform/Messages.h"

namespace winpeer {
inline constexpr UINT kEcho = WM_USER + 1;     // returns wParam + 1
inline constexpr UINT kStuck = WM_USER + 2;    // sleeps wParam ms, prints "late done", returns 77
inline constexpr UINT kSendBack = WM_USER + 3; // sends kPing to the window lParam, returns its result + 1
inline constexpr UINT kPing = WM_USER + 4;     // returns 42
inline constexpr UINT kSequence = WM_USER + 5; // posted with 0, 1, 2 ...: counts those in order
inline constexpr UINT kCount = WM_USER + 6;    // returns how many kSequence came in order (-1 after a gap)
inline constexpr LRESULT kCopyDataResult = 100;
} // namespace winpeer
