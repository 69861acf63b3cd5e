#pragma once
// The panel's settings table: seventeen DWORD values under one key, registered with their defaults
// at every start (a stored value wins), and the rules that turn stored values into behaviour.

#include "platform/WinTypes.h"

#include <array>
#include <cstdint>

class CSettings;

inline constexpr const char* kPanelSettingsKey = "Software\\Corvanta\\Gridvue\\Settings";
// The class id of the main window: also the name of the single-instance lock.
inline constexpr const char* kPanelWindowClass = "{74FBE24B-0585-4bae-AE39-1F4330FB38E3}";

struct PanelSetting {
    const char* name;
    DWORD value;
};

inline constexpr std::array<PanelSetting, 17> kPanelSettings{{
    {"ShowDateTime", 1},
    {"ShowFrame", 1},
    {"AllowDefaultFullScreen", 0},
    {"IsRollingEnabled", 0},
    {"RollingTimeInterval", 10},
    {"FullScreenMode", 0},
    {"RememberDontBother", 0},
    {"DontBotherMe", 0},
    {"SpanMultiple", 0},
    {"BottomPanelOpen", 1},
    {"Layout\\Type", 0},
    {"Layout\\Rows", 2},
    {"Layout\\Cols", 2},
    {"Window\\Left", 100},
    {"Window\\Top", 100},
    {"Window\\Right", 740},
    {"Window\\Bottom", 580},
}};

// Registers the table in order with scope 1; FALSE when a value could not be registered.
BOOL RegisterPanelSettings(CSettings& settings);

// The AutoScan timer's period for a stored interval in seconds: the product in 64 bits, at least
// 1000 ms (an interval of 0 would rotate on every pass of the loop) and at most the timer's range.
UINT AutoScanPeriodMs(DWORD seconds);

// "FullScreenMode": 1 the primary screen, 2 the whole desktop; any other value is windowed.
inline bool IsFullScreenMode(DWORD mode) {
    return mode == 1 || mode == 2;
}
