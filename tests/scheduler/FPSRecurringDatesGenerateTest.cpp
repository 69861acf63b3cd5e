/*
 * Exercises occurrence generation and the time-of-day test of the recurring date pattern. A table
 * of rules, each set up on a pattern prepared by Reset, runs through GenerateDates with a range
 * kind and a count or an end date, and the lists are compared as text. Further tests cover
 * failures, rules whose counts can never be reached, interval coverage, and a cross-check that
 * IsDateTimeInPattern matches the full generated walk for several rules and starts.
 */
#include "scheduler/FPSRecurringDates.h"

#include "tests/scheduler/SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace corvanta::test;

namespace {

// Renders each generated date through Text, so whole lists compare as strings and an invalid entry
// reads "invalid".
std::vector<std::string> Texts(const CFPSRecurringDates::DateList& list) {
    std::vector<std::string> texts;
    for (const COleDateTime& d : list)
        texts.push_back(Text(d));
    return texts;
}

// Builds expected midnight texts, for example "2009-03-02" becomes "2009-03-02 00:00:00".
std::vector<std::string> Days(std::initializer_list<const char*> days) {
    std::vector<std::string> texts;
    for (const char* d : days)
        texts.push_back(std::string(d) + " 00:00:00");
    return texts;
}

// Daily from the start date, with every weekday and interval cleared.
void Reset(CFPSRecurringDates& p, const char* start) {
    // Only the start and the seven weekday flags change, and the type keeps its value. A caller
    // may therefore pick the type before or after this call. Clearing the weekdays matters because
    // a new pattern ticks today's weekday.
    p.SetStartDate(start);
    for (auto set :
         {&CFPSRecurringDates::SetSunday, &CFPSRecurringDates::SetMonday, &CFPSRecurringDates::SetTuesday,
          &CFPSRecurringDates::SetWednesday, &CFPSRecurringDates::SetThursday, &CFPSRecurringDates::SetFriday,
          &CFPSRecurringDates::SetSaturday})
        (p.*set)(0);
}

// Covers each covered day from midnight to midnight in IsDateTimeInPattern. The interval's own
// date plays no part.
void AllDay(CFPSRecurringDates& p) {
    p.AddInterval(Date(1899, 12, 30), Date(1899, 12, 31));
}

} // namespace

TEST(OccurrenceGeneration, RulesYieldTheirDays) {
    // The pattern's defaults, such as its start, end and ticked weekday, derive from this pinned
    // today.
    FixedNow now(Date(2009, 6, 1));
    struct Case {
        const char* what;
        std::function<void(CFPSRecurringDates&)> setUp;
        // Range kinds used below: 0 yields the first day only, 1 stops after count dates, and 2
        // stops at end, inclusive.
        short rangeKind;
        int count;
        COleDateTime end;
        std::vector<std::string> expected;
    } cases[] = {
        {"every 2 days from a Monday",
         [](CFPSRecurringDates& p) {
             // Every 2 days from 2 March with a count of 5 gives the 2nd, 4th, 6th, 8th and 10th.
             Reset(p, "3/2/2009");
             p.SetEveryNDays(2);
         },
         1,
         5,
         {},
         Days({"2009-03-02", "2009-03-04", "2009-03-06", "2009-03-08", "2009-03-10"})},
        {"every weekday from a Friday",
         [](CFPSRecurringDates& p) {
             Reset(p, "3/6/2009");
             // From Friday 6 March the weekend is skipped, giving the 6th, 9th and 10th.
             p.SetEveryWeekdayKind();
         },
         1,
         3,
         {},
         Days({"2009-03-06", "2009-03-09", "2009-03-10"})},
        {"every 2 weeks on Monday from a Wednesday",
         [](CFPSRecurringDates& p) {
             // Weeks step from the start's own week. That week's Monday, the 2nd, is before the 4
             // March start, so the first date is two weeks on, the 16th.
             Reset(p, "3/4/2009");
             p.SetWeekly();
             p.SetEveryNWeeks(2);
             p.SetMonday(1);
         },
         1,
         3,
         {},
         Days({"2009-03-16", "2009-03-30", "2009-04-13"})},
        {"weekly on Sunday and Saturday",
         [](CFPSRecurringDates& p) {
             // Both weekdays of each week are listed in date order, and the end date, the 15th, is
             // itself included.
             Reset(p, "3/4/2009");
             p.SetWeekly();
             p.SetSunday(1);
             p.SetSaturday(1);
         },
         2, 0, Date(2009, 3, 15), Days({"2009-03-07", "2009-03-08", "2009-03-14", "2009-03-15"})},
        {"monthly on day 31",
         [](CFPSRecurringDates& p) {
             // Months without a 31st, namely February, April and June, are skipped rather than
             // moved. So a count of 5 reaches August.
             Reset(p, "1/1/2009");
             p.SetMonthly();
             p.SetMonthlyDay(31);
         },
         1,
         5,
         {},
         Days({"2009-01-31", "2009-03-31", "2009-05-31", "2009-07-31", "2009-08-31"})},
        {"day 15 every 2 months, the start month's day already passed",
         [](CFPSRecurringDates& p) {
             // The 20 January start is past January's 15th. The next candidate is therefore two
             // months on, in March, not February.
             Reset(p, "1/20/2009");
             p.SetMonthly();
             p.SetMonthlyDay(15);
             p.SetEveryNMonths(2);
         },
         1,
         2,
         {},
         Days({"2009-03-15", "2009-05-15"})},
        {"last Friday, starting after this month's",
         [](CFPSRecurringDates& p) {
             // November 2008's last Friday, the 28th, falls before the 30 November start. So the
             // walk begins with 26 December.
             Reset(p, "11/30/2008");
             p.SetMonthly();
             p.SetMonthlyNthKind();
             p.SetMonthlyOrdinal(4);
             p.SetMonthlyDayKind(8);
         },
         1,
         2,
         {},
         Days({"2008-12-26", "2009-01-30"})},
        {"first Monday minus 3 days",
         [](CFPSRecurringDates& p) {
             // March's candidate, 2 March minus 3, is 27 February, which is before the start.
             // April gives 6 minus 3, the 3rd, and May gives 4 minus 3, the 1st.
             Reset(p, "3/1/2009");
             p.SetMonthly();
             p.SetMonthlyKind(2);
             p.SetOffsetOrdinal(0);
             p.SetOffsetDayKind(4);
             p.SetOffsetDirection(1);
             p.SetOffsetDays(3);
         },
         1,
         2,
         {},
         Days({"2009-04-03", "2009-05-01"})},
        {"ordinal day on the day before the start",
         [](CFPSRecurringDates& p) {
             // March's candidate, the 2nd, is the day before the 3 March start. Stepping 2 months
             // from March gives 4 May and then 6 July.
             Reset(p, "3/3/2009");
             p.SetMonthly();
             p.SetMonthlyNthKind();
             p.SetMonthlyOrdinal(0);
             p.SetMonthlyDayKind(4);
             p.SetEveryNMonthsNth(2);
         },
         1,
         2,
         {},
         Days({"2009-05-04", "2009-07-06"})},
        {"29 February over 2007 to 2009",
         [](CFPSRecurringDates& p) {
             // Only 2008 has a 29 February. Other years are skipped, not moved to the 28th.
             Reset(p, "1/1/2007");
             p.SetYearly();
             p.SetYearlyMonth(2);
             p.SetYearlyDay(29);
         },
         2, 0, Date(2009, 12, 31), Days({"2008-02-29"})},
        {"fourth Thursday of November",
         [](CFPSRecurringDates& p) {
             // The 1 December 2008 start is past November 2008, so the first date is 26 November
             // 2009.
             Reset(p, "12/1/2008");
             p.SetYearly();
             p.SetYearlyNthKind();
             p.SetYearlyNthMonth(11);
             p.SetYearlyOrdinal(3);
             p.SetYearlyDayKind(7);
         },
         1,
         2,
         {},
         Days({"2009-11-26", "2010-11-25"})},
        {"removed days are skipped, added days appended",
         [](CFPSRecurringDates& p) {
             // The removed 3 March is skipped without using up the count, giving the 2nd, 4th and
             // 5th. Added dates follow in insertion order, even one equal to a removed day or one
             // before the start.
             Reset(p, "3/2/2009");
             p.AddRemovedDate(Date(2009, 3, 3));
             p.AddAddedDate(Date(2009, 3, 3));
             p.AddAddedDate(Date(2001, 1, 1));
         },
         1,
         3,
         {},
         Days({"2009-03-02", "2009-03-04", "2009-03-05", "2009-03-03", "2001-01-01"})},
        {"range kind 0: the first day only",
         [](CFPSRecurringDates& p) { Reset(p, "3/2/2009"); },
         0,
         99,
         {},
         Days({"2009-03-02"})},
        {"count 0: the first cursor day's candidate",
         [](CFPSRecurringDates& p) {
             // A count of 0 still yields the first walked month's candidate, 31 March.
             Reset(p, "3/2/2009");
             p.SetMonthly();
             p.SetMonthlyNthKind();
             p.SetMonthlyOrdinal(4);
         },
         1,
         0,
         {},
         Days({"2009-03-31"})},
        {"a start with a time of day carries it",
         [](CFPSRecurringDates& p) {
             // The start's time of day is carried onto every generated date.
             Reset(p, "3/2/2009 10:30");
             p.SetEveryNDays(3);
         },
         1,
         2,
         {},
         {"2009-03-02 10:30:00", "2009-03-05 10:30:00"}},
        {"every 0 days: the start only",
         [](CFPSRecurringDates& p) {
             Reset(p, "3/2/2009");
             // A step of 0 days yields the start once and ends the walk, so the count of 10 is
             // never reached.
             p.SetEveryNDays(0);
         },
         1,
         10,
         {},
         Days({"2009-03-02"})},
        {"an unreadable added date is an invalid entry",
         [](CFPSRecurringDates& p) {
             Reset(p, "3/2/2009");
             // Type 9 adds no rule dates here, so only the added date is listed. 30 February is no
             // real date, and it comes out as an invalid entry.
             p.SetType(9);
             p.AddAddedDate(COleDateTime(2009, 2, 30, 0, 0, 0));
         },
         1,
         10,
         {},
         {"invalid"}},
    };
    // Each case builds a fresh pattern, so no setting leaks from one case into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFPSRecurringDates p;
        c.setUp(p);
        CFPSRecurringDates::DateList list;
        EXPECT_TRUE(p.GenerateDates(list, c.rangeKind, c.count, c.end));
        EXPECT_EQ(Texts(list), c.expected);
    }
}

TEST(OccurrenceGeneration, FailuresAndTheOwnRange) {
    FixedNow now(Date(2009, 6, 1));
    CFPSRecurringDates p;
    Reset(p, "3/2/2009");
    CFPSRecurringDates::DateList list;

    // With no end, 31 daily dates plus the one added date make 32.
    p.SetRangeKind(0);
    p.AddAddedDate(Date(2010, 1, 1));
    ASSERT_TRUE(p.GenerateDatesInRange(list));
    EXPECT_EQ(list.size(), 32u);
    list.clear();
    // End after uses the default 10 occurrences, plus the added date, to make 11.
    p.SetEndAfter();
    ASSERT_TRUE(p.GenerateDatesInRange(list));
    EXPECT_EQ(list.size(), 11u);
    list.clear();
    p.SetEndBy();
    // The end date is inclusive: the 2nd, 3rd and 4th, then the added date.
    p.SetEndDate("3/4/2009");
    ASSERT_TRUE(p.GenerateDatesInRange(list));
    EXPECT_EQ(Texts(list), Days({"2009-03-02", "2009-03-03", "2009-03-04", "2010-01-01"}));
    list.clear();
    p.SetEndDate("whenever");
    list.push_back(Date(2000, 1, 1));
    // An unreadable end fails and appends nothing. The entry already in the list stays, so the
    // call does not clear it.
    EXPECT_FALSE(p.GenerateDatesInRange(list));
    EXPECT_EQ(list.size(), 1u);
    list.clear();

    // An unreadable start or an unknown sub-kind generates no rule date.
    p.SetStartDate("someday");
    // The call returns FALSE, but the added date is still appended.
    EXPECT_FALSE(p.GenerateDatesCount(list, 3));
    EXPECT_EQ(Texts(list), Days({"2010-01-01"}));
    p.SetStartDate("3/2/2009");
    p.SetDailyKind(2);
    list.clear();
    // An unknown daily sub-kind fails the same way and still lists the added date.
    EXPECT_FALSE(p.GenerateDatesUntil(list, Date(2009, 3, 10)));
    EXPECT_EQ(Texts(list), Days({"2010-01-01"}));
    // FreeDateList leaves the list empty.
    CFPSRecurringDates::FreeDateList(list);
    EXPECT_TRUE(list.empty());
}

// Each rule here can produce fewer than 10 dates. GenerateDatesCount still returns TRUE, and the
// list size shows how many dates were found before the walk ended.
TEST(OccurrenceGeneration, UnreachableCountsEndTheWalk) {
    FixedNow now(Date(2009, 6, 1));
    struct Case {
        const char* what;
        std::function<void(CFPSRecurringDates&)> setUp;
        std::size_t produced;
    } cases[] = {
        {"no weekday ticked",
         [](CFPSRecurringDates& p) {
             p.SetWeekly();
             // Reset runs after SetWeekly, so the pattern stays weekly with no weekday ticked.
             Reset(p, "3/4/2009");
         },
         0},
        {"every 0 weeks",
         [](CFPSRecurringDates& p) {
             p.SetWeekly();
             // The start's own week yields one date, and a step of 0 weeks then ends the walk.
             p.SetEveryNWeeks(0);
             p.SetWednesday(1);
         },
         1},
        {"monthly day 32",
         [](CFPSRecurringDates& p) {
             p.SetMonthly();
             // No month has a day 32.
             p.SetMonthlyDay(32);
         },
         0},
        {"every -1 months on the last day",
         [](CFPSRecurringDates& p) {
             p.SetMonthly();
             p.SetMonthlyNthKind();
             p.SetMonthlyOrdinal(4);
             // The first candidate, 31 March, is produced, and a step of -1 months then ends the
             // walk.
             p.SetEveryNMonthsNth(-1);
         },
         1},
        {"ordinal 7",
         [](CFPSRecurringDates& p) {
             p.SetMonthly();
             p.SetMonthlyNthKind();
             // Ordinal 7 matches no day, as the empty result shows.
             p.SetMonthlyOrdinal(7);
         },
         0},
        {"30 February",
         [](CFPSRecurringDates& p) {
             p.SetYearly();
             p.SetYearlyMonth(2);
             p.SetYearlyDay(30);
         },
         0},
        {"yearly in month 13",
         [](CFPSRecurringDates& p) {
             p.SetYearly();
             p.SetYearlyNthKind();
             p.SetYearlyNthMonth(13);
         },
         0},
        // Only Februaries, which never have a 30th: runs to the end of the calendar.
        {"day 30 every 12 months from February",
         [](CFPSRecurringDates& p) {
             // This overrides the loop's 4 March start, so the months walked are all Februaries.
             p.SetStartDate("2/1/2009");
             p.SetMonthly();
             p.SetMonthlyDay(30);
             p.SetEveryNMonths(12);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFPSRecurringDates p;
        // Every case shares this start unless its setUp replaces it.
        p.SetStartDate("3/4/2009");
        c.setUp(p);
        CFPSRecurringDates::DateList list;
        EXPECT_TRUE(p.GenerateDatesCount(list, 10));
        EXPECT_EQ(list.size(), c.produced);
    }
}

TEST(TimeTest, IntervalsOfCoveredDays) {
    CFPSRecurringDates p;
    Reset(p, "3/2/2009");
    p.SetEveryNDays(2);
    // Covered days are 2, 4, 6 March and so on. On each of them the 08:00 to 17:00 window applies
    // with both ends inclusive, so 17:00:01 and 07:59:59 fall outside.
    p.AddInterval(Date(2001, 5, 5, 8), Date(2001, 5, 5, 17)); // the interval's own date does not count
    struct Case {
        COleDateTime moment;
        bool inside;
    } cases[] = {
        {Date(2009, 3, 4, 8, 0, 0), true},
        {Date(2009, 3, 4, 17, 0, 0), true},
        {Date(2009, 3, 4, 12, 0, 0), true},
        {Date(2009, 3, 4, 17, 0, 1), false},
        {Date(2009, 3, 4, 7, 59, 59), false},
        {Date(2009, 3, 5, 12, 0, 0), false},
        {Date(2009, 3, 1, 12, 0, 0), false},
        {Date(2029, 3, 1, 12, 0, 0), true},
        {COleDateTime(2009, 2, 30, 12, 0, 0), false},
    };
    // IsDateTimeInPattern returns a BOOL, so it is compared with TRUE or FALSE. A day far ahead,
    // in 2029, is still covered because the pattern has no end.
    for (const Case& c : cases)
        EXPECT_EQ(p.IsDateTimeInPattern(c.moment), c.inside ? TRUE : FALSE) << Text(c.moment);

    // The pattern's range and enabled value play no part.
    p.SetEndBy();
    p.SetEndDate("3/3/2009");
    p.SetEnabled(0);
    // 6 March is past the 3 March end date and the pattern is disabled, yet 09:00 on that day is
    // still covered.
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 6, 9)));
    p.ClearIntervals();
    // Without intervals, no time is covered, even on covered days.
    EXPECT_FALSE(p.IsDateTimeInPattern(Date(2009, 3, 6, 9)));
}

TEST(TimeTest, IntervalsReachingMidnight) {
    CFPSRecurringDates p;
    Reset(p, "3/2/2009");
    // A midnight-to-midnight interval covers the whole day, from 00:00:00 to 23:59:59.
    p.AddInterval(Date(1899, 12, 30, 0), Date(1899, 12, 31, 0));
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 5, 0, 0, 0)));
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 5, 23, 59, 59)));

    // 22:00 to 02:00 of the next day covers a covered day from 22:00 to its end only.
    p.ClearIntervals();
    p.AddInterval(Date(2009, 1, 1, 22), Date(2009, 1, 2, 2));
    EXPECT_FALSE(p.IsDateTimeInPattern(Date(2009, 3, 5, 21, 59, 59)));
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 5, 22, 0, 0)));
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 5, 23, 59, 59)));
    // Every day is covered here, since the default is every 1 day. 01:00 on the 6th fails because
    // the interval's part after midnight is dropped.
    EXPECT_FALSE(p.IsDateTimeInPattern(Date(2009, 3, 6, 1, 0, 0)));
}

// A day that a rule computes from a later month (moved back into the month before, or on the 1st
// while the start carries a time of day) is covered on that day, not only once the walk has
// passed that later month's start.
TEST(TimeTest, DaysComputedFromALaterMonthAreCovered) {
    struct Case {
        const char* what;
        const char* start;
        // ordinal, dayKind, direction and offset feed the monthly offset rule. By the case names,
        // direction 1 subtracts the offset and direction 0 adds it.
        int ordinal, dayKind, direction, offset;
        COleDateTime moment;
        bool inside;
    } cases[] = {
        // First Monday of March 2009 (the 2nd) minus 3 days.
        {"first Monday -3", "2/1/2009", 0, 4, 1, 3, Date(2009, 2, 27, 12), true},
        {"first Monday -3", "2/1/2009", 0, 4, 1, 3, Date(2009, 2, 26, 12), false},
        {"first Monday -3", "2/1/2009", 0, 4, 1, 3, Date(2009, 1, 30, 12), false}, // before the start
        {"first Monday -3", "2/28/2009", 0, 4, 1, 3, Date(2009, 2, 27, 12), false},
        {"first Monday -3", "2/1/2009", 0, 4, 1, 3, Date(2009, 5, 29, 12), true}, // 1 June 2009 - 3
        {"last day -40", "1/1/2009", 4, 0, 1, 40, Date(2009, 3, 21, 12), true},   // 30 April 2009 - 40
        {"last day -40", "1/1/2009", 4, 0, 1, 40, Date(2009, 3, 22, 12), false},
        {"first Sunday +0", "3/1/2009 06:30", 0, 3, 0, 0, Date(2009, 11, 1, 12), true},
        {"first Sunday +0", "3/1/2009 06:30", 0, 3, 0, 0, Date(2009, 3, 1, 12), false}, // before 06:30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " from " << c.start << " at " << Text(c.moment));
        CFPSRecurringDates p;
        Reset(p, c.start);
        p.SetMonthly();
        p.SetMonthlyKind(2);
        p.SetOffsetOrdinal(c.ordinal);
        p.SetOffsetDayKind(c.dayKind);
        p.SetOffsetDirection(c.direction);
        p.SetOffsetDays(c.offset);
        AllDay(p);
        // AllDay makes only the day matter. 1 March is the candidate for the 06:30 start, but at
        // midnight it lies before that start, so it is not covered while 1 November is.
        EXPECT_EQ(p.IsDateTimeInPattern(c.moment), c.inside ? TRUE : FALSE);
    }
}

TEST(TimeTest, AddedRemovedAndUnreadableStarts) {
    CFPSRecurringDates p;
    Reset(p, "3/2/2009");
    AllDay(p);
    p.AddRemovedDate(Date(2009, 3, 10));
    // A removed day is uncovered at any time of that day.
    EXPECT_FALSE(p.IsDateTimeInPattern(Date(2009, 3, 10, 12)));
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 11, 12)));
    p.AddAddedDate(Date(2009, 3, 10));
    p.AddAddedDate(Date(2008, 1, 1));
    // An added day is covered even though it is also removed, and so is an added day before the
    // start.
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 10, 12)));
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2008, 1, 1, 12)));

    // A start with a time of day: the daily rule's days never equal a tested day.
    p.SetStartDate("3/2/2009 10:00");
    EXPECT_FALSE(p.IsDateTimeInPattern(Date(2009, 3, 11, 12)));
    // The added day 1 January 2008 stays covered.
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2008, 1, 1, 12)));

    // An unreadable start covers nothing, added days included.
    p.SetStartDate("someday");
    EXPECT_FALSE(p.IsDateTimeInPattern(Date(2008, 1, 1, 12)));
    // An unknown type covers the added days only.
    p.SetStartDate("3/2/2009");
    p.SetType(7);
    EXPECT_TRUE(p.IsDateTimeInPattern(Date(2008, 1, 1, 12)));
    EXPECT_FALSE(p.IsDateTimeInPattern(Date(2009, 3, 11, 12)));
}

// The time test starts its walk near the tested day; it must agree with the generation from the
// start without end for every rule, including starts with a time of day and removed days.
TEST(TimeTest, AgreesWithTheFullWalk) {
    FixedNow now(Date(2009, 6, 1));
    using Setup = std::function<void(CFPSRecurringDates&)>;
    // The rules include degenerate steps, 0 days and -2 weeks, so both paths must treat those the
    // same way.
    const Setup rules[] = {
        [](CFPSRecurringDates& p) { p.SetEveryNDays(3); },
        [](CFPSRecurringDates& p) { p.SetEveryNDays(0); },
        [](CFPSRecurringDates& p) { p.SetEveryWeekdayKind(); },
        [](CFPSRecurringDates& p) {
            p.SetWeekly();
            p.SetEveryNWeeks(3);
            p.SetSunday(1);
            p.SetThursday(1);
        },
        [](CFPSRecurringDates& p) {
            p.SetWeekly();
            p.SetEveryNWeeks(-2);
            p.SetMonday(1);
        },
        [](CFPSRecurringDates& p) {
            p.SetMonthly();
            p.SetMonthlyDay(31);
            p.SetEveryNMonths(2);
        },
        [](CFPSRecurringDates& p) {
            p.SetMonthly();
            p.SetMonthlyNthKind();
            p.SetMonthlyOrdinal(4);
            p.SetMonthlyDayKind(2);
            p.SetEveryNMonthsNth(3);
        },
        [](CFPSRecurringDates& p) {
            p.SetMonthly();
            p.SetMonthlyKind(2);
            p.SetOffsetOrdinal(0);
            p.SetOffsetDayKind(4);
            p.SetOffsetDirection(1);
            p.SetOffsetDays(3);
        },
        [](CFPSRecurringDates& p) {
            p.SetMonthly();
            p.SetMonthlyKind(2);
            p.SetOffsetOrdinal(4);
            p.SetOffsetDayKind(0);
            p.SetOffsetDays(45);
            p.SetEveryNMonthsOffset(2);
        },
        [](CFPSRecurringDates& p) {
            p.SetYearly();
            p.SetYearlyMonth(2);
            p.SetYearlyDay(29);
        },
        [](CFPSRecurringDates& p) {
            p.SetYearly();
            p.SetYearlyNthKind();
            p.SetYearlyNthMonth(3);
            p.SetYearlyOrdinal(0);
            p.SetYearlyDayKind(1);
        },
    };
    // The three starts are just before the 2008 leap day, on a date with a time of day, and on the
    // last day of 2007.
    const char* starts[] = {"2/27/2008", "3/1/2009 06:30", "12/31/2007"};
    for (std::size_t r = 0; r < std::size(rules); ++r) {
        for (const char* start : starts) {
            SCOPED_TRACE(testing::Message() << "rule " << r << " from " << start);
            CFPSRecurringDates p;
            Reset(p, start);
            rules[r](p);
            AllDay(p);
            // Both paths must skip these removed days.
            p.AddRemovedDate(Date(2008, 3, 5));
            p.AddRemovedDate(Date(2009, 3, 2));
            // Far enough past the last tested day for every offset of the rules.
            CFPSRecurringDates::DateList list;
            // Generating to 1 January 2010 leaves room for rules whose days come from later
            // months. The last tested day is 22 July 2009.
            p.GenerateDatesUntil(list, Date(2010, 1, 1));
            COleDateTime day = Date(2007, 12, 1);
            // Worked numbers: 600 days from 1 December 2007 run through 31 days of 2007 and 366 of
            // 2008, then 203 days of 2009, ending on 22 July.
            for (int i = 0; i < 600; ++i, day += COleDateTimeSpan(1.0)) {
                // Membership in the generated list is the expected answer. Testing at noon means
                // the all-day interval covers the moment whenever the day is covered.
                const BOOL expected = CFPSRecurringDates::IsDateInList(list, day);
                // ASSERT ends the case at the first mismatch, so one broken rule yields a single
                // failure.
                ASSERT_EQ(p.IsDateTimeInPattern(day + COleDateTimeSpan(0, 12, 0, 0)), expected) << Text(day);
            }
        }
    }
}
