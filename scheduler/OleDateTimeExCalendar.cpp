// Calendar searches and month steps of COleDateTimeEx.
#include "scheduler/OleDateTimeEx.h"

#include "common/CivilDate.h"

#include <algorithm>

using namespace dates::Internal;

namespace {

// Kind 0 takes every day, 1 weekdays 2 to 6 (Monday to Friday), 2 weekdays 1 and 7; a higher kind
// names one weekday as kind minus 2, so kind 5 matches weekday 3, Tuesday.
bool DayMatchesKind(std::int64_t day, int kind) {
    const int weekday = WeekdayOfDay(day);
    switch (kind) {
    case 0:
        return true;
    case 1:
        return weekday >= 2 && weekday <= 6;
    case 2:
        return weekday == 1 || weekday == 7;
    default:
        return weekday == kind - 2;
    }
}

// The day number is scaled to seconds and converted, so the value always falls at 00:00.
COleDateTime DayValue(std::int64_t day) {
    return COleDateTime(SecondsToDate(day * kSecondsPerDay));
}

// The n-th given weekday of the month, or the 1st of the month marked invalid when there is none.
COleDateTime NthWeekdayInMonthOf(int n, int weekday, int month, int year) {
    // A year or month the constructor rejects comes back as it is, already invalid.
    COleDateTime candidate(year, month, 1, 0, 0, 0);
    if (candidate.GetStatus() != COleDateTime::valid)
        return candidate;
    const std::int64_t first = DayFromCivil(year, month, 1);
    // count rises only on a match, so an n below 1 is never reached; n 5 in a month with four such
    // weekdays ends the loop and returns the 1st marked invalid.
    int count = 0;
    for (int i = 0; i < DaysInMonth(month, year); ++i)
        if (WeekdayOfDay(first + i) == weekday && ++count == n)
            return DayValue(first + i);
    candidate.SetStatus(COleDateTime::invalid);
    return candidate;
}

COleDateTime StepMonths(long long months, const COleDateTime& start) {
    if (start.GetStatus() != COleDateTime::valid)
        return COleDateTime(start);
    // Months are numbered from year 0, so a backward step borrows from the year: January 2024
    // minus one month is index 2024*12 - 1, which floors to year 2023 and month 12.
    const long long index = static_cast<long long>(start.GetYear()) * 12 + start.GetMonth() - 1 + months;
    const long long year = FloorDiv(index, 12);
    const int month = static_cast<int>(FloorMod(index, 12)) + 1;
    // Outside years 100 to 9999 the result is a default value marked invalid, not the start.
    if (year < 100 || year > 9999) {
        COleDateTime outside;
        outside.SetStatus(COleDateTime::invalid);
        return outside;
    }
    // The day is clamped to the reached month: 31 January 2024 plus one month gives 29 February
    // 2024.
    const int day = std::min(start.GetDay(), DaysInMonth(month, year));
    return COleDateTime(static_cast<int>(year), month, day, 0, 0, 0);
}

} // namespace

BOOL COleDateTimeEx::NthWeekdayOfMonth(int n, int weekday, int month, int year) {
    const COleDateTime found = NthWeekdayInMonthOf(n, weekday, month, year);
    // A month without the n-th weekday leaves this object's value and status as they were.
    if (found.GetStatus() == valid)
        SetValue(found);
    return TRUE;
}

BOOL COleDateTimeEx::SetToOrdinalDayOfKind(int month, int year, int ordinal, int kind) {
    // Ordinals 0 to 3 become n 1 to 4: ordinal 2 with kind 1 is the third weekday of the month.
    if (ordinal >= 0 && ordinal <= 3)
        return SetToNthDayOfKind(month, year, ordinal + 1, kind);
    if (ordinal == 4)
        return SetToLastDayOfKind(month, year, kind);
    return TRUE;
}

BOOL COleDateTimeEx::SetToNthDayOfKind(int month, int year, int n, int kind) {
    // A kind outside 0 to 9 or an n below 1 is never found; the walk would only run off the calendar.
    if (!IsValidCivil(year, month, 1) || kind < 0 || kind > 9 || n < 1)
        return TRUE;
    int count = 0;
    // The walk does not stop at the month's end, so an n larger than the month's matching days
    // reaches a later month: kind 0 and n 32 from 1 January give 1 February.
    for (std::int64_t day = DayFromCivil(year, month, 1); day <= kLastDay; ++day) {
        if (DayMatchesKind(day, kind) && ++count == n) {
            SetValue(DayValue(day));
            break;
        }
    }
    return TRUE;
}

BOOL COleDateTimeEx::SetToLastDayOfKind(int month, int year, int kind) {
    if (!IsValidCivil(year, month, 1) || kind < 0 || kind > 9)
        return TRUE;
    // Every kind from 0 to 9 occurs within any seven days, so the backward walk finds its day
    // inside the month's last week.
    for (std::int64_t day = DayFromCivil(year, month, DaysInMonth(month, year)); day >= kFirstDay; --day) {
        if (DayMatchesKind(day, kind)) {
            SetValue(DayValue(day));
            break;
        }
    }
    return TRUE;
}

COleDateTime COleDateTimeEx::UpcomingNthWeekdayInMonth(int n, int weekday, int month) {
    const COleDateTime now = GetCurrentTime();
    const COleDateTime candidate = NthWeekdayInMonthOf(n, weekday, month, now.GetYear());
    // The candidate counts as passed once now is later than its 00:00, so on the day itself next
    // year's is taken; an invalid candidate is returned without trying next year.
    if (candidate.GetStatus() != valid || !(now > candidate))
        return candidate;
    return NthWeekdayInMonthOf(n, weekday, month, now.GetYear() + 1);
}

namespace {

BOOL NthWeekdayStepping(int n, int weekday, COleDateTime& out, int direction) {
    // direction is plus or minus one day; the first day looked at is tomorrow or yesterday, so
    // today never counts, and the current time of day is kept.
    const COleDateTimeSpan oneDay(static_cast<double>(direction));
    COleDateTime working = COleDateTime::GetCurrentTime() + oneDay;
    int counter = 0;
    // 200 steps cover 28 whole weeks and 4 days, so an n up to 28 is always found; n 0 skips the
    // loop and gives the first day stepped to, and a negative n runs every step and fails.
    for (int steps = 0; counter != n && steps < 200; ++steps) {
        if (working.GetDayOfWeek() == weekday)
            ++counter;
        if (counter != n)
            working += oneDay;
    }
    if (counter != n)
        return FALSE;
    out = working;
    return TRUE;
}

} // namespace

BOOL COleDateTimeEx::NthWeekdayBefore(int n, int weekday, COleDateTime& out) {
    return NthWeekdayStepping(n, weekday, out, -1);
}

BOOL COleDateTimeEx::NthWeekdayAfter(int n, int weekday, COleDateTime& out) {
    return NthWeekdayStepping(n, weekday, out, 1);
}

COleDateTime COleDateTimeEx::MonthsBefore(int count, const COleDateTime& start) {
    // A count of zero or less steps no months, which still drops the time of day.
    return StepMonths(count > 0 ? -static_cast<long long>(count) : 0, start);
}

COleDateTime COleDateTimeEx::MonthsAfter(int count, const COleDateTime& start) {
    return StepMonths(count > 0 ? count : 0, start);
}

int COleDateTimeEx::MonthFromName(const std::string& word) {
    static const char* const names[12][2] = {{"JANUARY", "JAN"}, {"FEBRUARY", "FEB"}, {"MARCH", "MAR"},
                                             {"APRIL", "APR"},   {"MAY", "MAY"},      {"JUNE", "JUN"},
                                             {"JULY", "JUL"},    {"AUGUST", "AUG"},   {"SEPTEMBER", "SEP"},
                                             {"OCTOBER", "OCT"}, {"NOVEMBER", "NOV"}, {"DECEMBER", "DEC"}};
    // EqualsNoCase ignores case and trailing white space, so "Sep " gives 9 while "Sept" matches
    // nothing.
    for (int i = 0; i < 12; ++i)
        if (EqualsNoCase(word, names[i][0]) || EqualsNoCase(word, names[i][1]))
            return i + 1;
    return 0;
}
