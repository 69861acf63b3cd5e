#include "common/CivilDate.h"

#include <cmath>

namespace dates::Internal {

bool DateToSeconds(double value, std::int64_t& seconds) {
    // Two days' margin around the calendar keeps every conversion exact and defined.
    if (!std::isfinite(value) || value < static_cast<double>(kFirstDay - 2) ||
        value > static_cast<double>(kLastDay + 2))
        return false;
    const double whole = std::trunc(value);
    const std::int64_t day = static_cast<std::int64_t>(whole);
    const std::int64_t time = std::llround(std::fabs(value - whole) * kSecondsPerDay);
    seconds = day * kSecondsPerDay + time;
    return true;
}

double SecondsToDate(std::int64_t seconds) {
    const std::int64_t day = FloorDiv(seconds, kSecondsPerDay);
    const double fraction = static_cast<double>(seconds - day * kSecondsPerDay) / kSecondsPerDay;
    // Before day 0 the fraction still counts forward from that day's midnight.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

} // namespace dates::Internal
