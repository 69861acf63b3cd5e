/*
 * Converts between a stored delay in seconds and the selector's two lists. Load picks the largest
 * unit that fits and makes the quotient a position; Store turns a position back into seconds by
 * its unit's text. Positions count from 1 whatever the entry's text reads, and a unit text not
 * recognised stores seconds.
 */
#include "settings/DelaySelector.h"

namespace DelaySelector {

std::vector<std::string> NumberTexts() {
    std::vector<std::string> texts;
    for (int i = 1; i <= 20; ++i)
        texts.push_back(std::to_string(i));
    for (int i = 25; i <= 60; i += 5)
        texts.push_back(std::to_string(i));
    return texts;
}

std::vector<std::string> UnitTexts() {
    return {"second(s)", "minute(s)", "hour(s)"};
}

Selection Load(DWORD seconds) {
    Selection selection;
    DWORD value = 0;
    // The quotient truncates: 5400 s loads as 1 hour, position 0, and stores back as 3600 s.
    if (seconds >= 3600) {
        value = seconds / 3600;
        selection.unit = 2;
    } else if (seconds < 60) {
        value = seconds;
        selection.unit = 0;
    } else {
        value = seconds / 60;
        selection.unit = 1;
    }
    if (value >= 1 && value <= static_cast<DWORD>(kEntries))
        selection.position = static_cast<int>(value) - 1;
    return selection;
}

DWORD Store(int position, const std::string& unitText, DWORD stored) {
    if (position < 0 || position >= kEntries)
        return stored;
    const DWORD count = static_cast<DWORD>(position) + 1;
    if (unitText == "hour(s)")
        return count * 3600;
    if (unitText == "minute(s)")
        return count * 60;
    return count;
}

} // namespace DelaySelector
