/*
 * Tests the recurring date pattern's defaults, date texts and lists. A new pattern takes its
 * start, its end two weeks later, its weekday and its months from a pinned today, writes those
 * dates in the user's short date format, and must parse them back. Added and removed dates are
 * held as C-locale month-name texts, and intervals are read by index. CopyFrom is checked field by
 * field through PatternFields, using a subclass that records SetEnabled calls.
 */
#include "scheduler/FPSRecurringDates.h"

#include "tests/scheduler/SchedulerTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <vector>

using namespace corvanta::test;

namespace {

// Records each SetEnabled value before passing it on, so a test can see how many calls CopyFrom
// makes and with what values.
class RecordingPattern : public CFPSRecurringDates {
public:
    void SetEnabled(int enabled) override {
        enabledCalls.push_back(enabled);
        CFPSRecurringDates::SetEnabled(enabled);
    }
    std::vector<int> enabledCalls;
};

} // namespace

TEST(RecurringDates, DefaultsFollowToday) {
    // The start is 4 March and the end is 14 days later, on the 18th. Only Wednesday is ticked,
    // and both yearly months are March.
    FixedNow now(Date(2009, 3, 4, 10, 15)); // a Wednesday
    const CFPSRecurringDates p;
    EXPECT_EQ(p.GetStartDate(), "03/04/2009");
    EXPECT_EQ(p.GetEndDate(), "03/18/2009");
    EXPECT_EQ(p.GetWednesday(), 1);
    EXPECT_EQ(p.GetSunday() + p.GetMonday() + p.GetTuesday() + p.GetThursday() + p.GetFriday() +
                  p.GetSaturday(),
              0);
    EXPECT_EQ(p.GetYearlyMonth(), 3);
    EXPECT_EQ(p.GetYearlyNthMonth(), 3);
    // A new pattern is disabled, daily every day, with no end and 10 occurrences.
    EXPECT_FALSE(p.IsEnabled());
    EXPECT_TRUE(p.IsDaily());
    EXPECT_TRUE(p.IsNoEndDate());
    EXPECT_TRUE(p.IsEveryNDays());
    EXPECT_TRUE(p.IsMonthlyDayN());
    EXPECT_TRUE(p.IsYearlyDate());
    EXPECT_TRUE(p.IsPatternValid());
    EXPECT_EQ(p.GetOccurrences(), 10);
    EXPECT_EQ(p.GetEveryNDays(), 1);
    EXPECT_EQ(p.GetEveryNWeeks(), 1);
    EXPECT_EQ(p.GetMonthlyDay(), 1);
    EXPECT_EQ(p.GetEveryNMonthsOffset(), 1);
    EXPECT_EQ(p.GetOffsetDays(), 1);
    EXPECT_EQ(p.GetYearlyDay(), 1);
    EXPECT_EQ(p.GetIntervalCount(), 0);
    EXPECT_EQ(p.GetRemovedDateCount(), 0);
    // An empty added list gives position 0, which GetNextAddedDate also returns as the end.
    EXPECT_EQ(p.GetFirstAddedDatePosition(), 0u);
}

TEST(RecurringDates, StartTextUsesTheShortFormatWithCLocaleNames) {
    FixedNow now(Date(2009, 12, 28));
    // Under the German locale the month name still comes out as "Dec", so ParseDateTime reads the
    // text back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetRegionalValue("sShortDate", "d-MMM-yy");
    const CFPSRecurringDates p;
    EXPECT_EQ(p.GetStartDate(), "28-Dec-09");
    // 28 December plus 14 days gives 11 January 2010.
    EXPECT_EQ(p.GetEndDate(), "11-Jan-10");
    COleDateTime start;
    ASSERT_TRUE(start.ParseDateTime(p.GetStartDate().c_str()));
    EXPECT_EQ(Text(start), "2009-12-28 00:00:00");
}

// A new pattern made late in December ends early next year; with two-digit years its end reads
// back in that year.
TEST(RecurringDates, ADefaultEndInTheNextYearReadsBackInThatYear) {
    FixedNow now(Date(2029, 12, 25));
    SetRegionalValue("sShortDate", "dd/MM/yy");
    const CFPSRecurringDates p;
    // 25 December 2029 plus 14 days gives 8 January 2030, written "08/01/30". It must parse back
    // in 2030.
    EXPECT_EQ(p.GetEndDate(), "08/01/30");
    COleDateTime end;
    ASSERT_TRUE(end.ParseDateTime(p.GetEndDate().c_str()));
    EXPECT_EQ(Text(end), "2030-01-08 00:00:00");
}

// A new pattern starts today in the user's short format and must read that text back.
TEST(RecurringDates, NewPatternCoversTodayUnderEveryShortPicture) {
    FixedNow now(Date(2009, 3, 5, 10));
    // The pictures include trailing dots, inner spaces and month names.
    for (const char* picture : {"M/d/yyyy", "yyyy.MM.dd.", "d.M.yyyy.", "yyyy. MM. dd.", "dd-MMM-yy"}) {
        SCOPED_TRACE(picture);
        SetRegionalValue("sShortDate", picture);
        CFPSRecurringDates p;
        p.AddInterval(Date(1899, 12, 30), Date(1899, 12, 31));
        EXPECT_TRUE(p.IsDateTimeInPattern(Date(2009, 3, 5, 10))) << p.GetStartDate();
        CFPSRecurringDates::DateList list;
        EXPECT_TRUE(p.GenerateDatesInRange(list));
        // With no end, the own range gives 31 daily dates, as in the generation tests.
        EXPECT_EQ(list.size(), 31u);
    }
}

TEST(RecurringDates, AddedAndRemovedDatesAreCLocaleTexts) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CFPSRecurringDates p;
    p.AddAddedDate(Date(2009, 3, 4, 18));
    p.AddAddedDate(Date(2009, 3, 4));
    p.AddAddedDate(Date(2009, 12, 25));
    // The time of day is dropped from the text, so the two 4 March adds both stay as equal
    // entries.
    EXPECT_EQ(AddedDates(p),
              (std::vector<std::string>{"March 04 2009", "March 04 2009", "December 25 2009"}));
    // This drops one of the two equal entries. Removing the absent 1 January changes nothing.
    p.RemoveAddedDate(Date(2009, 3, 4));
    p.RemoveAddedDate(Date(2010, 1, 1));
    EXPECT_EQ(AddedDates(p), (std::vector<std::string>{"March 04 2009", "December 25 2009"}));
    p.ClearAddedDates();
    EXPECT_TRUE(AddedDates(p).empty());

    p.AddRemovedDate(Date(2009, 5, 1));
    p.AddRemovedDate(Date(2009, 5, 2));
    EXPECT_EQ(p.GetRemovedDateCount(), 2);
    // A removed day matches at any time within that day.
    EXPECT_TRUE(p.IsRemovedDate(Date(2009, 5, 1, 23, 59)));
    EXPECT_FALSE(p.IsRemovedDate(Date(2009, 5, 3)));
    p.RemoveRemovedDate(Date(2009, 5, 1));
    EXPECT_EQ(RemovedDates(p), std::vector<std::string>{"May 02 2009"});
    // Only the list's own text form matches.
    EXPECT_EQ(CFPSRecurringDates::ListDateText(Date(2009, 5, 2)), "May 02 2009");
    p.ClearRemovedDates();
    EXPECT_EQ(p.GetRemovedDateCount(), 0);

    // A position past the end reads nothing and stays at the end.
    CFPSRecurringDates::POSITION pos = 5;
    // Position 5 is past the end, so the read returns empty text and resets the position to 0.
    EXPECT_EQ(p.GetNextAddedDate(pos), "");
    EXPECT_EQ(pos, 0u);
}

TEST(RecurringDates, IntervalsByIndex) {
    CFPSRecurringDates p;
    p.AddInterval(Date(1899, 12, 30, 8), Date(1899, 12, 30, 17));
    p.AddInterval(Date(2009, 1, 1, 22), Date(2009, 1, 2, 2));
    EXPECT_EQ(p.GetIntervalCount(), 2);
    // OLE dates count days from 30 December 1899, so 1.0 and 2.0 are 31 December 1899 and 1
    // January 1900. The failed reads must leave them unchanged.
    COleDateTime start(1.0), end(2.0);
    EXPECT_FALSE(p.GetInterval(-1, start, end));
    EXPECT_FALSE(p.GetInterval(2, start, end));
    EXPECT_EQ(Text(start), "1899-12-31 00:00:00");
    EXPECT_EQ(Text(end), "1900-01-01 00:00:00");
    ASSERT_TRUE(p.GetInterval(1, start, end));
    EXPECT_EQ(Text(start), "2009-01-01 22:00:00");
    EXPECT_EQ(Text(end), "2009-01-02 02:00:00");
    p.ClearIntervals();
    EXPECT_EQ(p.GetIntervalCount(), 0);
}

TEST(RecurringDates, CopyFromCopiesEveryFieldAndSetsEnabledLast) {
    FixedNow now(Date(2009, 3, 4));
    CFPSRecurringDates source;
    source.SetType(2);
    source.SetRangeKind(1);
    source.SetStartDate("June 1 2009");
    source.SetEndDate("July 1 2009");
    source.SetOccurrences(7);
    source.SetDailyKind(1);
    source.SetEveryNDays(3);
    source.SetEveryNWeeks(4);
    source.SetSunday(1);
    source.SetWednesday(0);
    source.SetSaturday(1);
    source.SetMonthlyKind(2);
    source.SetMonthlyDay(15);
    source.SetEveryNMonths(2);
    source.SetEveryNMonthsNth(3);
    source.SetEveryNMonthsOffset(5);
    source.SetMonthlyOrdinal(4);
    source.SetMonthlyDayKind(8);
    source.SetOffsetOrdinal(1);
    source.SetOffsetDayKind(4);
    source.SetOffsetDirection(1);
    source.SetOffsetDays(3);
    source.SetYearlyKind(1);
    source.SetYearlyMonth(11);
    source.SetYearlyNthMonth(5);
    source.SetYearlyDay(26);
    source.SetYearlyOrdinal(3);
    source.SetYearlyDayKind(7);
    source.AddInterval(Date(1899, 12, 30, 8), Date(1899, 12, 30, 17));
    source.AddInterval(Date(1899, 12, 30, 22), Date(1899, 12, 31, 2));
    source.AddAddedDate(Date(2009, 7, 4));
    source.AddRemovedDate(Date(2009, 6, 5));
    source.AddRemovedDate(Date(2009, 6, 6));
    source.SetEnabled(1);

    // The copy is built under a later today, so its defaults differ from the source's.
    FixedNow later(Date(2011, 8, 9));
    RecordingPattern copy;
    copy.AddInterval(Date(2000, 1, 1), Date(2000, 1, 1));
    copy.AddAddedDate(Date(2000, 1, 1));
    // The copy must differ before CopyFrom, and its own interval and added date must be replaced
    // rather than merged.
    ASSERT_NE(PatternFields(copy), PatternFields(source));
    copy.CopyFrom(source);
    EXPECT_EQ(PatternFields(copy), PatternFields(source));
    // SetEnabled is called exactly once, with the source's value.
    EXPECT_EQ(copy.enabledCalls, std::vector<int>{1});
}
