#pragma once
// The capture-card tool (`inputra`) run at the panel's start: it routes the cards' inputs before the
// cameras open them, so the main window's creation waits for it.

#include "platform/WinTypes.h"

#include <string>

inline constexpr DWORD kCardConfigWaitMs = 10000;

enum class CardConfigResult { NotStarted, Ended, Killed };

// Runs folder + "/inputra" without arguments and waits up to waitMs for it to end; one still
// running then is killed and reaped. A tool that cannot start is ignored. Waits at most waitMs.
CardConfigResult LaunchCardConfig(const std::string& folder, DWORD waitMs = kCardConfigWaitMs);
