/*
 * Registers the panel's settings table and turns a stored AutoScan interval into a timer period.
 */
#include "panel/PanelSettings.h"

#include "common/Settings.h"

#include <algorithm>
#include <limits>

BOOL RegisterPanelSettings(CSettings& settings) {
    BOOL ok = TRUE;
    for (const auto& row : kPanelSettings)
        if (!settings.RegisterDWord(row.name, row.value, OPTION_INSTANCE))
            ok = FALSE;
    return ok;
}

UINT AutoScanPeriodMs(DWORD seconds) {
    const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
    const std::int64_t most = std::numeric_limits<int>::max();
    // For example, 0 seconds gives 1000 ms, and 3,000,000 seconds (3e9 ms) gives 2147483647.
    return static_cast<UINT>(std::clamp<std::int64_t>(ms, 1000, most));
}
