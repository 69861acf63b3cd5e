#pragma once
// Day arithmetic behind the date values, shared by the date types and the scheduler. Day numbers count from
// 30 December 1899 (day 0) in the proleptic Gregorian calendar; a moment is whole seconds since
// that day's midnight. Dates are compared and stepped in these integers, never in floating point.

#include <cstdint>

namespace dates::Internal {

inline constexpr std::int64_t kSecondsPerDay = 86400;
// 1 January 100 and 31 December 9999: the calendar a date value may hold.
inline constexpr std::int64_t kFirstDay = -657434;
inline constexpr std::int64_t kLastDay = 2958465;

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    return a - FloorDiv(a, b) * b;
}

constexpr bool IsLeap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int DaysInMonth(std::int64_t month, std::int64_t year) {
    switch (month) {
    case 2:
        return IsLeap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return (month >= 1 && month <= 12) ? 31 : 0;
    }
}

struct Civil {
    int year = 1899;
    int month = 12;
    int day = 30;
};

// Day number of a valid year/month/day (the civil-from-days method of H. Hinnant, shifted so
// that 1970-01-01, its day 0, is our day 25569).
constexpr std::int64_t DayFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569;
}

constexpr Civil CivilFromDay(std::int64_t day) {
    const std::int64_t z = day - 25569 + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    Civil c;
    c.year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    c.month = static_cast<int>(m);
    c.day = static_cast<int>(d);
    return c;
}

// 1 Sunday to 7 Saturday; day 0 was a Saturday.
constexpr int WeekdayOfDay(std::int64_t day) {
    return static_cast<int>(FloorMod(day + 6, 7)) + 1;
}

constexpr bool DayInCalendar(std::int64_t day) {
    return day >= kFirstDay && day <= kLastDay;
}

constexpr bool IsValidCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(m, y);
}

// A date value (days since day 0; the fraction is the time of day, also for dates before day 0)
// as whole seconds, rounded to the nearest second. False for a value far outside the calendar.
bool DateToSeconds(double value, std::int64_t& seconds);
double SecondsToDate(std::int64_t seconds);

constexpr bool SecondsInCalendar(std::int64_t seconds) {
    return DayInCalendar(FloorDiv(seconds, kSecondsPerDay));
}

} // namespace dates::Internal
