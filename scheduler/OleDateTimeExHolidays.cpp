// US holidays of the free-text dates: their names, their dates in a given year, and their dates
// when named alone.
#include "scheduler/OleDateTimeEx.h"

#include <strings.h>

namespace {

enum class Holiday {
    Christmas,
    ChristmasEve,
    NewYears,
    NewYearsEve,
    Halloween,
    IndependenceDay,
    Easter,
    GoodFriday,
    AshWednesday,
    VeteransDay,
    MemorialDay,
    LaborDay,
    ColumbusDay,
    Thanksgiving,
    PresidentsDay,
};

// No holiday lists more than seven names, so the eighth slot and every unset one are null.
struct HolidayNames {
    Holiday holiday;
    const char* names[8]; // ended by null
};

// In the order the names are tried.
constexpr HolidayNames kHolidays[] = {
    {Holiday::Christmas, {"christmas", "xmas", "x-mas", "x-mass", "xmass", "x mass"}},
    {Holiday::ChristmasEve,
     {"christmas eve", "xmas eve", "x-mas eve", "x-mass eve", "xmass eve", "x mass eve"}},
    {Holiday::NewYears, {"new years", "new years day"}},
    {Holiday::NewYearsEve, {"new years eve", "new years eve day"}},
    {Holiday::Halloween, {"halloween"}},
    {Holiday::IndependenceDay,
     {"July 4th", "July fourth", "July forth", "4th of July", "fourth of July", "forth of July",
      "independence day"}},
    {Holiday::Easter, {"easter", "easter sunday"}},
    {Holiday::GoodFriday, {"good friday"}},
    {Holiday::AshWednesday, {"ash wednesday"}},
    {Holiday::VeteransDay, {"veterans day", "veteran day"}},
    {Holiday::MemorialDay, {"memorial day"}},
    {Holiday::LaborDay, {"labor day"}},
    {Holiday::ColumbusDay, {"columbus day"}},
    {Holiday::Thanksgiving, {"thanksgiving", "thanksgiving day"}},
    {Holiday::PresidentsDay,
     {"Washington's Birthday", "Washingtons Birthday", "Washington Birthday", "presidents day",
      "president's day", "president day"}},
};

// strcasecmp compares whole strings ignoring letter case, so "Christmas Eve" matches only the eve
// entry, and text with extra spaces or words matches nothing; the first holiday in table order
// with an equal name wins.
bool FindHoliday(const std::string& name, Holiday& holiday) {
    for (const HolidayNames& entry : kHolidays) {
        for (const char* const* n = entry.names; *n; ++n) {
            if (strcasecmp(name.c_str(), *n) == 0) {
                holiday = entry.holiday;
                return true;
            }
        }
    }
    return false;
}

// Weekday numbers follow GetDayOfWeek: 1 Sunday to 7 Saturday.
constexpr int kMonday = 2;
constexpr int kThursday = 5;

COleDateTime Day(int year, int month, int day) {
    return COleDateTime(year, month, day, 0, 0, 0);
}

COleDateTime DaysBefore(const COleDateTime& date, int days) {
    // Subtracting whole days keeps the 00:00 time.
    return date - COleDateTimeSpan(static_cast<double>(days));
}

COleDateTime EasterSunday(int year) {
    int month = 0, day = 0;
    COleDateTimeEx::GetEasterDate(year, month, day);
    return Day(year, month, day);
}

// The weekday holidays: which weekday of which month.
bool WeekdayRule(Holiday holiday, int& n, int& weekday, int& month) {
    // Only these four holidays have a rule; for any other the outputs are left as they were and
    // false is returned.
    switch (holiday) {
    case Holiday::LaborDay:
        n = 1, weekday = kMonday, month = 9;
        return true;
    case Holiday::ColumbusDay:
        n = 2, weekday = kMonday, month = 10;
        return true;
    case Holiday::Thanksgiving:
        n = 4, weekday = kThursday, month = 11;
        return true;
    case Holiday::PresidentsDay:
        n = 3, weekday = kMonday, month = 2;
        return true;
    default:
        return false;
    }
}

} // namespace

void COleDateTimeEx::GetEasterDate(int year, int& month, int& day) {
    // The anonymous Gregorian computus (Meeus, Jones, Butcher).
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    // Worked for 2024: a 10, b 20, c 24, d 5, e 0, f 1, g 6, h 4, i 6, k 0, l 5, m 0, so n is 123,
    // giving month 123 / 31 = 3 and day 123 % 31 + 1 = 31, that is 31 March 2024.
    const int n = h + l - 7 * m + 114;
    month = n / 31;
    day = n % 31 + 1;
}

BOOL COleDateTimeEx::GetHolidayInYear(COleDateTime& out, const std::string& name, int year) {
    // out holds now before any check, so each FALSE return leaves it there; the year is checked by
    // whether 1 January of it builds a valid value.
    out = GetCurrentTime();
    if (Day(year, 1, 1).GetStatus() != valid)
        return FALSE;
    Holiday holiday{};
    if (!FindHoliday(name, holiday))
        return FALSE;
    switch (holiday) {
    case Holiday::Christmas:
        out = Day(year, 12, 25);
        return TRUE;
    case Holiday::ChristmasEve:
        out = Day(year, 12, 24);
        return TRUE;
    case Holiday::NewYears:
        out = Day(year, 1, 1);
        return TRUE;
    case Holiday::NewYearsEve:
        out = Day(year, 12, 31);
        return TRUE;
    case Holiday::Halloween:
        out = Day(year, 10, 31);
        return TRUE;
    case Holiday::IndependenceDay:
        out = Day(year, 7, 4);
        return TRUE;
    case Holiday::Easter:
        out = EasterSunday(year);
        return TRUE;
    case Holiday::GoodFriday:
        // Good Friday is Easter Sunday minus 2 days and Ash Wednesday minus 46: for 2024, 29 March
        // and 14 February.
        out = DaysBefore(EasterSunday(year), 2);
        return TRUE;
    case Holiday::AshWednesday:
        out = DaysBefore(EasterSunday(year), 46);
        return TRUE;
    case Holiday::VeteransDay:
        out = Day(year, 11, 11);
        return TRUE;
    case Holiday::MemorialDay: {
        // The last Monday of May: the highest n that May has.
        COleDateTimeEx found;
        found.SetStatus(invalid);
        // May has at most five Mondays, so n 6 is never found; found stays invalid until
        // NthWeekdayOfMonth succeeds, so the loop settles on five when May has five Mondays and on
        // four otherwise.
        for (int n = 6; n >= 3 && !found.IsValid(); --n)
            found.NthWeekdayOfMonth(n, kMonday, 5, year);
        out = found;
        return found.IsValid();
    }
    default: {
        // The remaining holidays ask for the first to fourth weekday, which every month has; found
        // starts from out, so a day not found would leave now, and TRUE is returned either way.
        int n = 0, weekday = 0, month = 0;
        WeekdayRule(holiday, n, weekday, month);
        COleDateTimeEx found(out);
        found.NthWeekdayOfMonth(n, weekday, month, year);
        out = found;
        return TRUE;
    }
    }
}

BOOL COleDateTimeEx::GetBareHolidayDate(const std::string& name, COleDateTime& out) {
    Holiday holiday{};
    if (!FindHoliday(name, holiday))
        return FALSE;
    // now is read once, so the year and every has-it-passed test use the same instant.
    const COleDateTime now = GetCurrentTime();
    const int year = now.GetYear();
    // A date has passed once its 00:00 lies before now, so on the day itself it has.
    const auto thisOrNext = [&now, year](int month, int day) {
        const COleDateTime date = Day(year, month, day);
        return date < now ? Day(year + 1, month, day) : date;
    };
    const auto easter = [&now, year] {
        const COleDateTime date = EasterSunday(year);
        return date < now ? EasterSunday(year + 1) : date;
    };
    switch (holiday) {
    // Christmas, Christmas Eve, New Year's Eve and Halloween stay in the current year even once
    // passed; New Year's is always next year's 1 January.
    case Holiday::Christmas:
        out = Day(year, 12, 25);
        return TRUE;
    case Holiday::ChristmasEve:
        out = Day(year, 12, 24);
        return TRUE;
    case Holiday::NewYears:
        out = Day(year + 1, 1, 1);
        return TRUE;
    case Holiday::NewYearsEve:
        out = Day(year, 12, 31);
        return TRUE;
    case Holiday::Halloween:
        out = Day(year, 10, 31);
        return TRUE;
    case Holiday::IndependenceDay:
        out = thisOrNext(7, 4);
        return TRUE;
    case Holiday::Easter:
        out = easter();
        return TRUE;
    // Good Friday and Ash Wednesday are taken from the chosen Easter, so they move to next year
    // only once Easter Sunday has begun, and until then they may lie before now.
    case Holiday::GoodFriday:
        out = DaysBefore(easter(), 2);
        return TRUE;
    case Holiday::AshWednesday:
        out = DaysBefore(easter(), 46);
        return TRUE;
    case Holiday::VeteransDay:
        out = thisOrNext(11, 11);
        return TRUE;
    case Holiday::MemorialDay: {
        // The highest upcoming n: once this year's last Monday has passed this takes next year's
        // fourth, which is not always its last (said on 1 June 2009: 24 May 2010).
        COleDateTime found;
        found.SetStatus(invalid);
        // n 6, and n 5 in a May with four Mondays, come back invalid at once, since
        // UpcomingNthWeekdayInMonth does not try next year for a day the current May lacks.
        for (int n = 6; n >= 3 && found.GetStatus() != valid; --n)
            found = UpcomingNthWeekdayInMonth(n, kMonday, 5);
        out = found;
        return found.GetStatus() == valid;
    }
    default: {
        int n = 0, weekday = 0, month = 0;
        WeekdayRule(holiday, n, weekday, month);
        // With n at most 4 the day exists in every month, so the result is valid whenever the year
        // is in range.
        out = UpcomingNthWeekdayInMonth(n, weekday, month);
        return out.GetStatus() == valid;
    }
    }
}
