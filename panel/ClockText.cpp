/*
 * Formats a LocalTime with fixed English day and month names, padding day and time fields to two
 * digits.
 */
#include "panel/ClockText.h"

#include "common/Clock.h"

#include <cstdio>

std::string FormatClockText(const LocalTime& t) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A day or month outside the tables would index past them, so the result is empty instead.
    if (t.dayOfWeek < 0 || t.dayOfWeek > 6 || t.month < 1 || t.month > 12)
        return {};
    char text[128];
    const int n = std::snprintf(text, sizeof text, "%s, %s %02d, %d  %02d:%02d:%02d", kDays[t.dayOfWeek],
                                kMonths[t.month - 1], t.day, t.year, t.hour, t.minute, t.second);
    // snprintf returns the length it needed; an error or a cut-off text gives an empty string.
    return n > 0 && n < static_cast<int>(sizeof text) ? std::string(text, static_cast<std::size_t>(n))
                                                      : std::string();
}
