/*
 * Table-driven checks of the calendar searches on COleDateTimeEx: the n-th or last day of a kind
 * in a month, the next n-th weekday of a month as seen from a pinned clock, the n-th weekday
 * before or after that clock, stepping by whole months, and reading a month from its name. Each
 * case runs under SCOPED_TRACE with its label. Results are compared as text through Text(), which
 * reads "invalid" for a value with no real date. FixedNow pins the current time for the searches
 * that start from today.
 */
#include "scheduler/OleDateTimeEx.h"

#include "tests/scheduler/SchedulerTestSupport.h"

#include <gtest/gtest.h>

using namespace corvanta::test;

namespace {
// Weekday numbers run 1 to 7 from Sunday, the numbering that the weekday arguments below take.
enum Weekday { Sunday = 1, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };
// Kind codes: 0 any day, 1 a weekday, 2 a weekend day, and from 3 on a single weekday, so 3 is
// Sunday, 4 Monday and 9 Saturday, as the "fourth Saturday" case relies on.
enum Kind { AnyDay, WeekdayKind, WeekendDay, SundayKind, MondayKind };
} // namespace

// The ordinal counts from 0 and 4 stands for the last, so "third Sunday" is ordinal 2: March 2009
// begins on a Sunday, giving the 1st, the 8th and then the 15th. An ordinal, month, kind or year
// outside its range still returns TRUE but leaves the value as it was.
TEST(CalendarSearch, OrdinalNthAndLastDayOfKind) {
    struct Case {
        const char* what;
        int month, year, ordinal, kind;
        const char* expected;
    } cases[] = {
        {"third Sunday", 3, 2009, 2, SundayKind, "2009-03-15 00:00:00"},
        {"last Monday", 5, 2010, 4, MondayKind, "2010-05-31 00:00:00"},
        {"last weekend day", 3, 2009, 4, WeekendDay, "2009-03-29 00:00:00"},
        {"first weekday", 3, 2009, 0, WeekdayKind, "2009-03-02 00:00:00"},
        {"fourth day", 2, 2009, 3, AnyDay, "2009-02-04 00:00:00"},
        {"last day of a leap February", 2, 2008, 4, AnyDay, "2008-02-29 00:00:00"},
        {"fourth Saturday", 2, 2009, 3, 9, "2009-02-28 00:00:00"},
        {"first Monday of the first year", 1, 100, 0, MondayKind, "100-01-04 00:00:00"},
        // Nothing found: TRUE and the value unchanged.
        {"ordinal 5", 3, 2009, 5, AnyDay, "2000-01-01 12:00:00"},
        {"ordinal -1", 3, 2009, -1, AnyDay, "2000-01-01 12:00:00"},
        {"month 13", 13, 2009, 0, AnyDay, "2000-01-01 12:00:00"},
        {"month 0, last", 0, 2009, 4, AnyDay, "2000-01-01 12:00:00"},
        {"kind 10", 3, 2009, 0, 10, "2000-01-01 12:00:00"},
        {"kind 10, last", 3, 2009, 4, 10, "2000-01-01 12:00:00"},
        {"year 10000", 1, 10000, 0, AnyDay, "2000-01-01 12:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from noon on 1 January 2000 makes an untouched value easy to tell apart from a
        // found day, which comes out at midnight.
        COleDateTimeEx date(Date(2000, 1, 1, 12));
        // The hour mode is set before the search so that the check after it can show the search
        // keeps it.
        date.SetHourMode(3);
        EXPECT_TRUE(date.SetToOrdinalDayOfKind(c.month, c.year, c.ordinal, c.kind));
        EXPECT_EQ(Text(date), c.expected);
        EXPECT_EQ(date.GetHourMode(), 3);
    }
    // The n-th count runs on past the month's end.
    COleDateTimeEx date;
    // February 2009 begins on a Sunday, so its Sundays fall on the 1st, 8th, 15th and 22nd, and
    // the fifth one counted lands on 1 March.
    EXPECT_TRUE(date.SetToNthDayOfKind(2, 2009, 5, SundayKind));
    EXPECT_EQ(Text(date), "2009-03-01 00:00:00");
    EXPECT_TRUE(date.SetToNthDayOfKind(2, 2009, 0, AnyDay));
    EXPECT_EQ(Text(date), "2009-03-01 00:00:00");
}

// Searches from the pinned clock: this year's n-th weekday of the month while its midnight has not
// passed, else next year's. If the chosen year's month has no such day, the result is invalid and
// no later year is tried. From 1 June 2009 the fifth Friday of May 2009, the 29th, has passed, and
// May 2010 has only four Fridays, so "next year's has none" reads invalid.
TEST(CalendarSearch, UpcomingNthWeekdayInMonth) {
    struct Case {
        const char* what;
        COleDateTime now;
        int n, weekday, month;
        const char* expected;
    } cases[] = {
        {"later this year", Date(2009, 6, 10, 9), 4, Thursday, 11, "2009-11-26 00:00:00"},
        {"the day before", Date(2009, 3, 1, 23, 59, 59), 1, Monday, 3, "2009-03-02 00:00:00"},
        {"at its first second", Date(2009, 3, 2, 0, 0, 0), 1, Monday, 3, "2009-03-02 00:00:00"},
        {"on the day itself", Date(2009, 3, 2, 0, 0, 1), 1, Monday, 3, "2010-03-01 00:00:00"},
        {"passed: next year", Date(2009, 12, 1), 1, Monday, 3, "2010-03-01 00:00:00"},
        {"no fifth Sunday in February", Date(2009, 1, 5), 5, Sunday, 2, "invalid"},
        {"fifth Monday of May", Date(2010, 1, 5), 5, Monday, 5, "2010-05-31 00:00:00"},
        {"sixth Monday", Date(2010, 1, 5), 6, Monday, 5, "invalid"},
        {"next year's has none", Date(2009, 6, 1), 5, Friday, 5, "invalid"},
        {"month 13", Date(2009, 6, 1), 1, Monday, 13, "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixedNow now(c.now);
        EXPECT_EQ(Text(COleDateTimeEx::UpcomingNthWeekdayInMonth(c.n, c.weekday, c.month)), c.expected);
    }
}

// Results keep the clock's time of day and leave out today itself, so one Friday after Friday 6
// March is the 13th, and two before are 27 and then 20 February. A count of 28 still works, but
// 29, a negative count or a weekday of 8 fails.
TEST(CalendarSearch, NthWeekdayBeforeAndAfterToday) {
    FixedNow now(Date(2009, 3, 6, 14, 20)); // a Friday
    struct Case {
        bool before;
        int n, weekday;
        const char* expected; // nullptr: FALSE
    } cases[] = {
        {true, 2, Friday, "2009-02-20 14:20:00"},
        {true, 1, Sunday, "2009-03-01 14:20:00"},
        {true, 0, Sunday, "2009-03-05 14:20:00"},
        {false, 1, Friday, "2009-03-13 14:20:00"},
        {false, 2, Monday, "2009-03-16 14:20:00"},
        {true, 28, Friday, "2008-08-22 14:20:00"},
        {true, 29, Friday, nullptr},
        {true, -1, Friday, nullptr},
        {false, 1, 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.n << " " << c.weekday);
        // A failed search leaves the output alone, and 1.0 (31 December 1899) makes that visible.
        COleDateTime out(1.0);
        const BOOL ok = c.before ? COleDateTimeEx::NthWeekdayBefore(c.n, c.weekday, out)
                                 : COleDateTimeEx::NthWeekdayAfter(c.n, c.weekday, out);
        EXPECT_EQ(ok, c.expected ? TRUE : FALSE);
        EXPECT_EQ(Text(out), c.expected ? c.expected : "1899-12-31 00:00:00");
    }
}

// Stepping keeps the day of the month unless the target month is shorter, when it takes that
// month's last day, and it drops the time. The clamp is applied at the target only: 31 January
// plus two months is 31 March, not the 28th. A zero or negative count gives the start day at
// midnight. Stepping before year 100, or from an invalid start, gives an invalid value.
TEST(CalendarSearch, MonthStepsKeepTheDayOrTakeTheMonthsLast) {
    struct Case {
        bool before;
        int count;
        COleDateTime start;
        const char* expected;
    } cases[] = {
        {true, 1, Date(2009, 3, 15, 10, 30), "2009-02-15 00:00:00"},
        {false, 13, Date(2008, 11, 15), "2009-12-15 00:00:00"},
        {false, 1, Date(2009, 1, 31), "2009-02-28 00:00:00"},
        {false, 1, Date(2008, 1, 31), "2008-02-29 00:00:00"},
        {false, 2, Date(2009, 1, 31), "2009-03-31 00:00:00"},
        {true, 1, Date(2009, 3, 31), "2009-02-28 00:00:00"},
        {false, 12, Date(2008, 2, 29), "2009-02-28 00:00:00"},
        {true, 11, Date(2009, 1, 31), "2008-02-29 00:00:00"},
        {false, 0, Date(2009, 1, 31, 8), "2009-01-31 00:00:00"},
        {true, -3, Date(2009, 1, 31, 8), "2009-01-31 00:00:00"},
        {true, 1, Date(100, 1, 10), "invalid"},
        {false, 1, COleDateTime(2009, 2, 30, 0, 0, 0), "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.start));
        const COleDateTime result = c.before ? COleDateTimeEx::MonthsBefore(c.count, c.start)
                                             : COleDateTimeEx::MonthsAfter(c.count, c.start);
        EXPECT_EQ(Text(result), c.expected);
    }
}

// A full name or its first three letters match in any case, and a trailing blank is ignored. A
// leading blank, an extra letter, a four-letter form or an empty text gives 0.
TEST(CalendarSearch, MonthFromName) {
    struct Case {
        const char* word;
        int month;
    } cases[] = {{"JANUARY", 1},    {"jan", 1},       {"may", 5}, {"Sep", 9}, {"SEPT", 0},
                 {"december ", 12}, {"DECEMBERS", 0}, {"", 0},    {" MAR", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(COleDateTimeEx::MonthFromName(c.word), c.month) << c.word;
}
