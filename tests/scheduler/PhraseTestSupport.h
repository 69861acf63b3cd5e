#pragma once
// Reads a text the way the date edits do and gives the result as one comparable text.

#include "scheduler/OleDateTimeEx.h"
#include "tests/common/DateTestSupport.h"

#include <string>

namespace corvanta::test {

// "FALSE" when the text is not understood; "invalid" when it is understood but names no real
// date; else "2009-03-05 14:00:00".
inline std::string ParsePhrase(const std::string& text, DWORD flags = 0, int hourMode = 0,
                               int pmThreshold = 7) {
    COleDateTimeEx date;
    date.SetHourMode(hourMode);
    date.SetPmThreshold(pmThreshold);
    if (!date.ParseDateTime(text.c_str(), flags, LOCALE_USER_DEFAULT))
        return "FALSE";
    return Text(date);
}

} // namespace corvanta::test
