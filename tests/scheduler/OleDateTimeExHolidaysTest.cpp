/*
 * Tests the holiday calculations: Easter Sunday by year, a named holiday in a given year, and the
 * n-th weekday of a month. It also reads holiday phrases through ParsePhrase on a pinned day,
 * where a bare name, "next", "last", "this past" or a year chooses which occurrence is meant.
 */
#include "scheduler/OleDateTimeEx.h"

#include "tests/scheduler/PhraseTestSupport.h"

#include <gtest/gtest.h>

using namespace corvanta::test;

// 22 March (1818) and 25 April (1943) are the earliest and latest dates Easter can take in the
// Gregorian calendar, so the table covers both ends.
TEST(Holidays, EasterSundays) {
    const struct {
        int year, month, day;
    } cases[] = {{2008, 3, 23}, {2009, 4, 12}, {2010, 4, 4}, {2011, 4, 24},
                 {2049, 4, 18}, {1818, 3, 22}, {1943, 4, 25}};
    for (const auto& c : cases) {
        int month = 0, day = 0;
        COleDateTimeEx::GetEasterDate(c.year, month, day);
        EXPECT_EQ(month, c.month) << c.year;
        EXPECT_EQ(day, c.day) << c.year;
    }
}

// Names match in any case but not with a trailing blank, and several spellings lead to one
// holiday. Years 99 and 10000 fall outside the accepted range, and an unknown name fails.
TEST(Holidays, InAGivenYear) {
    FixedNow now(Date(2009, 6, 1, 12));
    const struct {
        const char* name;
        int year;
        const char* expected;
    } cases[] = {
        {"good friday", 2009, "2009-04-10 00:00:00"},
        {"ash wednesday", 2008, "2008-02-06 00:00:00"},
        {"EASTER SUNDAY", 2010, "2010-04-04 00:00:00"},
        {"memorial day", 2009, "2009-05-25 00:00:00"},
        {"memorial day", 2010, "2010-05-31 00:00:00"},
        {"labor day", 2009, "2009-09-07 00:00:00"},
        {"columbus day", 2009, "2009-10-12 00:00:00"},
        {"THANKSGIVING DAY", 2009, "2009-11-26 00:00:00"},
        {"washington's birthday", 2010, "2010-02-15 00:00:00"},
        {"x mass eve", 2009, "2009-12-24 00:00:00"},
        {"fourth of july", 2009, "2009-07-04 00:00:00"},
        {"new years eve day", 2009, "2009-12-31 00:00:00"},
        {"veteran day", 2009, "2009-11-11 00:00:00"},
        {"halloween", 99, "FALSE"},
        {"christmas", 10000, "FALSE"},
        {"groundhog day", 2009, "FALSE"},
        {"christmas ", 2009, "FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.year));
        COleDateTime out;
        const BOOL found = COleDateTimeEx::GetHolidayInYear(out, c.name, c.year);
        EXPECT_EQ(found ? Text(out) : std::string("FALSE"), c.expected);
        // A failed lookup leaves the output reading the pinned noon of 1 June 2009.
        if (!found) {
            EXPECT_EQ(Text(out), "2009-06-01 12:00:00");
        }
    }
}

// The arguments are count, weekday (1 is Sunday), month and year. February 2009 has only four
// Sundays, so asking for a fifth leaves the value alone yet returns TRUE. The fifth Monday of
// March 2009 is the 30th, after the 2nd, 9th, 16th and 23rd.
TEST(Holidays, NthWeekdayOfMonthLeavesAMissingDayAlone) {
    COleDateTimeEx date(Date(2000, 1, 1, 12));
    EXPECT_TRUE(date.NthWeekdayOfMonth(5, 1, 2, 2009));
    EXPECT_EQ(Text(date), "2000-01-01 12:00:00");
    EXPECT_TRUE(date.NthWeekdayOfMonth(2, 2, 10, 2009));
    EXPECT_EQ(Text(date), "2009-10-12 00:00:00");
    EXPECT_TRUE(date.NthWeekdayOfMonth(5, 2, 3, 2009));
    EXPECT_EQ(Text(date), "2009-03-30 00:00:00");
}

// Holidays named alone, with a direction or with a year, on the day the phrase is said.
TEST(Holidays, PhrasesByTheDayTheyAreSaid) {
    // At noon on the holiday's own day, Easter and Independence Day already count as passed and
    // give next year's date, while at midnight Easter still gives that same day. "last" and "this
    // past" reach back to an earlier year, and a year of 99 fails.
    const struct {
        COleDateTime now;
        const char* text;
        const char* expected;
    } cases[] = {
        {Date(2009, 12, 26, 12), "christmas", "2009-12-25 00:00:00"},
        {Date(2009, 12, 26, 12), "X", "2009-12-25 00:00:00"},
        {Date(2009, 1, 1, 12), "new years", "2010-01-01 00:00:00"},
        {Date(2009, 1, 1, 12), "new years eve", "2009-12-31 00:00:00"},
        {Date(2009, 11, 1, 12), "halloween", "2009-10-31 00:00:00"},
        {Date(2009, 7, 4, 12), "independence day", "2010-07-04 00:00:00"},
        {Date(2009, 4, 11, 12), "easter", "2009-04-12 00:00:00"},
        {Date(2009, 4, 11, 12), "good friday", "2009-04-10 00:00:00"},
        {Date(2009, 4, 11, 12), "ash wednesday", "2009-02-25 00:00:00"},
        {Date(2009, 4, 12, 12), "easter", "2010-04-04 00:00:00"},
        {Date(2009, 4, 12, 12), "good friday", "2010-04-02 00:00:00"},
        {Date(2009, 4, 12, 0), "easter", "2009-04-12 00:00:00"},
        {Date(2009, 11, 12, 12), "veterans day", "2010-11-11 00:00:00"},
        // Once this year's last Monday of May has passed, next year's fourth Monday.
        {Date(2009, 6, 1, 12), "memorial day", "2010-05-24 00:00:00"},
        {Date(2009, 6, 1, 12), "next memorial day", "2010-05-31 00:00:00"},
        {Date(2009, 6, 1, 12), "memorial day 2010", "2010-05-31 00:00:00"},
        {Date(2009, 3, 5, 12), "memorial day", "2009-05-25 00:00:00"},
        {Date(2009, 3, 5, 12), "thanksgiving", "2009-11-26 00:00:00"},
        {Date(2009, 11, 26, 12), "thanksgiving", "2010-11-25 00:00:00"},
        {Date(2009, 3, 5, 12), "presidents day", "2010-02-15 00:00:00"},
        {Date(2009, 3, 5, 12), "labor day", "2009-09-07 00:00:00"},
        {Date(2009, 3, 5, 12), "columbus day", "2009-10-12 00:00:00"},
        {Date(2009, 3, 5, 12), "good friday 2009", "2009-04-10 00:00:00"},
        {Date(2009, 3, 5, 12), "halloween 2010", "2010-10-31 00:00:00"},
        {Date(2009, 3, 5, 12), "halloween 99", "FALSE"},
        {Date(2009, 3, 5, 12), "last halloween", "2008-10-31 00:00:00"},
        {Date(2009, 3, 5, 12), "this past easter", "2008-03-23 00:00:00"},
        {Date(2009, 3, 5, 12), "this next easter", "2009-04-12 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + Text(c.now));
        FixedNow now(c.now);
        // Each phrase is parsed twice, once plainly and once with VAR_DATEVALUEONLY, and both must
        // give the same text.
        EXPECT_EQ(ParsePhrase(c.text), c.expected);
        EXPECT_EQ(ParsePhrase(c.text, VAR_DATEVALUEONLY), c.expected);
    }
}
