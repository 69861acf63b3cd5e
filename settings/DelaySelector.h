#pragma once
// The alarm delay selector of the e-mail, FTP and pager pages: a number list of 28 entries ("1" to
// "20", then "25" to "60" in steps of 5) and a unit list ("second(s)", "minute(s)", "hour(s)"). The
// stored delay is a number of seconds. The entry's position, not its text, gives the count, so
// "25" stores 21 of its unit.

#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace DelaySelector {

inline constexpr int kEntries = 28;

// The texts of the number list and of the unit list, in order.
std::vector<std::string> NumberTexts();
std::vector<std::string> UnitTexts();

struct Selection {
    int position = -1; // the number list's entry; -1 when the delay has none
    int unit = 0;      // 0 second(s), 1 minute(s), 2 hour(s)
};

// What the lists show for a stored delay.
Selection Load(DWORD seconds);
// The delay to store from the lists' selection (position -1: none; unitText as the unit list shows
// it). A delay with no entry is kept as stored: storing nothing in its place would store 0 s, an
// alarm on every motion.
DWORD Store(int position, const std::string& unitText, DWORD stored);

} // namespace DelaySelector
