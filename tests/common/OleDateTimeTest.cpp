/*
 * Checks the COleDateTime and COleDateTimeSpan types. Values count days from 1899-12-30, with the
 * time of day as the fraction, over years 100 to 9999; anything outside gives invalid status and
 * -1 from every getter. Arithmetic and comparison work in whole seconds. Format and
 * FormatInvariant take strftime-style specifiers with a '#' flag. ParseDateTime reads many textual
 * forms. Parsing depends on the regional short-date picture set through SetRegionalValue and on a
 * clock pinned by FixedNow, which supplies missing years and slides the two-digit year window.
 */
#include "common/OleDateTime.h"

#include "tests/common/DateTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QLocale>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace corvanta::test;

TEST(OleDateTime, ValuesAreDaysSince1899WithTheTimeAsFraction) {
    // Each row pairs a date with its DATE value: 2009-03-05 12:00 is 39877.5. Before day 0 the
    // sign covers both parts, so 1899-12-29 06:00 is day -1 plus a quarter day, stored as -1.25.
    struct Case {
        int y, m, d, h, mi, s;
        double value;
    } cases[] = {
        {2008, 12, 25, 0, 0, 0, 39807.0}, {1899, 12, 30, 0, 0, 0, 0.0},    {2009, 3, 5, 12, 0, 0, 39877.5},
        {1899, 12, 29, 6, 0, 0, -1.25},   {100, 1, 1, 0, 0, 0, -657434.0}, {9999, 12, 31, 0, 0, 0, 2958465.0},
        {1900, 1, 1, 18, 0, 0, 2.75},     {1800, 6, 1, 0, 0, 0, -36371.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        COleDateTime date(c.y, c.m, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(date.GetStatus(), COleDateTime::valid);
        EXPECT_DOUBLE_EQ(static_cast<DATE>(date), c.value);
        // Converting the number back must recover every field, so the mapping is checked in both
        // directions.
        COleDateTime back(c.value);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.m);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
        EXPECT_EQ(back.GetSecond(), c.s);
    }
    // Before day 0 the fraction still counts forward from midnight; -0.25 is day 0 at 06:00.
    EXPECT_EQ(Text(COleDateTime(-0.25)), "1899-12-30 06:00:00");
    // GetDayOfWeek counts Sunday as 1, so Thursday is 5; GetDayOfYear gives 31 + 28 + 5 = 64.
    EXPECT_EQ(COleDateTime(39877.0).GetDayOfWeek(), 5); // Thursday
    EXPECT_EQ(COleDateTime(39877.0).GetDayOfYear(), 64);
}

TEST(OleDateTime, OutOfRangeIsInvalidAndReadsMinusOne) {
    // The years 99 and 10000 fall outside 100 to 9999, and 29 February 2009 and 31 April do not
    // exist. Hour 24 and minute 60 are out of range. 2958466 and -657435 lie one past each end of
    // the numeric range from the first test, and NaN is refused.
    const COleDateTime bad[] = {
        COleDateTime(99, 12, 31, 0, 0, 0),
        COleDateTime(10000, 1, 1, 0, 0, 0),
        COleDateTime(2009, 2, 29, 0, 0, 0),
        COleDateTime(2009, 4, 31, 0, 0, 0),
        COleDateTime(2009, 1, 1, 24, 0, 0),
        COleDateTime(2009, 1, 1, 0, 60, 0),
        COleDateTime(2958466.0),
        COleDateTime(-657435.0),
        COleDateTime(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const COleDateTime& date : bad) {
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.GetMonth(), -1);
        EXPECT_EQ(date.GetDayOfWeek(), -1);
        // An invalid date formats as a fixed text, while a null date formats as empty and also
        // reads -1.
        EXPECT_EQ(date.Format("%Y"), "Invalid DateTime");
    }
    COleDateTime nullDate;
    nullDate.SetStatus(COleDateTime::null);
    EXPECT_EQ(nullDate.GetDay(), -1);
    EXPECT_EQ(nullDate.Format("%Y"), "");
    // 2008 is a leap year, so 29 February is valid there.
    EXPECT_TRUE(COleDateTime(2008, 2, 29, 0, 0, 0).GetStatus() == COleDateTime::valid);
}

TEST(OleDateTime, ComparesAndStepsInWholeSeconds) {
    const COleDateTime noon(39807.5);
    // A hair of floating-point noise is the same second.
    EXPECT_TRUE(noon == COleDateTime(39807.5 + 1e-9));
    // One second, 1/86400 of a day, is enough to compare as later.
    EXPECT_TRUE(noon < COleDateTime(39807.5 + 1.0 / 86400));
    EXPECT_EQ(Text(noon + COleDateTimeSpan(1.0)), "2008-12-26 12:00:00");
    // Subtracting 12 hours and 1 second from noon steps back over midnight.
    EXPECT_EQ(Text(noon - COleDateTimeSpan(0, 12, 0, 1)), "2008-12-24 23:59:59");
    // Stepping across day 0, where the stored fraction changes direction.
    EXPECT_EQ(Text(Date(1899, 12, 30, 3) - COleDateTimeSpan(0, 6, 0, 0)), "1899-12-29 21:00:00");
    // 21:00 on the day before day 0 is day -1 plus 0.875, stored as -1.875.
    EXPECT_DOUBLE_EQ(static_cast<DATE>(Date(1899, 12, 30, 3) - COleDateTimeSpan(0, 6, 0, 0)), -1.875);
    // The span of 4 days 12 h 30 min splits into its parts, and GetTotalSeconds gives 345600 +
    // 43200 + 1800 = 390600.
    const COleDateTimeSpan span = Date(2009, 3, 5, 14, 30) - Date(2009, 3, 1, 2, 0);
    EXPECT_EQ(span.GetDays(), 4);
    EXPECT_EQ(span.GetHours(), 12);
    EXPECT_EQ(span.GetMinutes(), 30);
    EXPECT_EQ(span.GetTotalSeconds(), 4 * 86400 + 12 * 3600 + 30 * 60);

    // Stepping past 9999-12-31, or starting from an invalid date, yields an invalid result.
    EXPECT_EQ((Date(9999, 12, 31) + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
    COleDateTime bad(2009, 2, 30, 0, 0, 0);
    EXPECT_EQ((bad + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
    // Invalid values are equal to each other whatever their value, and never to a valid one.
    COleDateTime otherBad(5.0);
    otherBad.SetStatus(COleDateTime::invalid);
    EXPECT_TRUE(bad == otherBad);
    EXPECT_FALSE(bad == COleDateTime(0.0));
}

TEST(OleDateTime, FormatsWithTheHashFlag) {
    const COleDateTime march5 = Date(2009, 3, 5, 13, 5, 9);
    // The '#' flag drops leading zeros from numeric fields and turns %x into the long date form.
    // %% prints a percent sign, while an unknown specifier, a trailing %, and a lone %# are copied
    // as written. %U counts weeks from Sunday and %W from Monday, and both give 09 for this date.
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%#m/%#d/%Y", "3/5/2009"},
        {"%m/%d/%Y", "03/05/2009"},
        {"%B %d %Y", "March 05 2009"},
        {"%A %B %d, %Y", "Thursday March 05, 2009"},
        {"%a %b %#d %y", "Thu Mar 5 09"},
        {"%H:%M:%S %p %I %#I", "13:05:09 PM 01 1"},
        {"%#H:%#M:%#S", "13:5:9"},
        {"%j %#j %w %U %W", "064 64 4 09 09"},
        {"%#y %#Y", "9 2009"},
        {"%x", "03/05/09"},
        {"%#x", "Thursday, March 5, 2009"},
        {"%X", "13:05:09"},
        {"100%% %q %", "100% %q %"},
        {"%#", "%#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(march5.FormatInvariant(c.format), c.expected) << c.format;
    // Midnight reads as 12 AM on the 12-hour clock.
    EXPECT_EQ(Date(2009, 3, 5, 0, 0, 0).FormatInvariant("%I %p"), "12 AM");
}

TEST(OleDateTime, FormatNamesFollowTheUserLanguageButInvariantStaysEnglish) {
    // Format takes day and month names from the default QLocale, and FormatInvariant ignores it;
    // the default is set back to US English at the end so that later tests see English names.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const COleDateTime march5 = Date(2009, 3, 5);
    EXPECT_EQ(march5.Format("%A %#d. %B %Y"), "Donnerstag 5. März 2009");
    EXPECT_EQ(march5.FormatInvariant("%A %B"), "Thursday March");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(march5.Format("%A %B"), "Thursday March");
}

TEST(OleDateTime, ParsesTheFormsOfTheRegionalSettings) {
    // The clock is pinned at 2009-06-10 09:00, so a date without a year takes 2009, and a time
    // alone lands on day 0, 1899-12-30.
    FixedNow now(Date(2009, 6, 10, 9, 0, 0));
    // A missing day becomes 1, so "March 999" is 999-03-01. VAR_DATEVALUEONLY drops the time, and
    // VAR_TIMEVALUEONLY moves the time to day 0. Refused forms include blanks, keywords, a lone
    // number, spaces or mixed separators, extra fields, impossible dates, hours past 23, 13 PM, AM
    // before the number, a month alone, a misspelt month, and two times.
    struct Case {
        const char* text;
        DWORD flags;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"12/25/2008", 0, "2008-12-25 00:00:00"},
        {"  12/25/2008  ", 0, "2008-12-25 00:00:00"},
        {"12/25/2008 10:30 PM", 0, "2008-12-25 22:30:00"},
        {"10:30:15 12-25-2008", 0, "2008-12-25 10:30:15"},
        {"12.25.08", 0, "2008-12-25 00:00:00"},
        {"1/2/30", 0, "1930-01-02 00:00:00"},
        {"2008-12-25", 0, "2008-12-25 00:00:00"},
        {"12/25", 0, "2009-12-25 00:00:00"},
        {"March 05 2009", 0, "2009-03-05 00:00:00"},
        {"march 5, 2009 14:00", 0, "2009-03-05 14:00:00"},
        {"5 Mar 2009", 0, "2009-03-05 00:00:00"},
        {"05-Mar-09", 0, "2009-03-05 00:00:00"},
        {"Thursday, March 05, 2009", 0, "2009-03-05 00:00:00"},
        {"March 999", 0, "999-03-01 00:00:00"},
        {"Mar 7", 0, "2009-03-07 00:00:00"},
        {"10 AM ", 0, "1899-12-30 10:00:00"},
        {"12:00 AM", 0, "1899-12-30 00:00:00"},
        {"12:00 pm", 0, "1899-12-30 12:00:00"},
        {"10:30", VAR_DATEVALUEONLY, "1899-12-30 00:00:00"},
        {"12/25/2008 10:30", VAR_DATEVALUEONLY, "2008-12-25 00:00:00"},
        {"12/25/2008 10:30", VAR_TIMEVALUEONLY, "1899-12-30 10:30:00"},
        {"", 0, nullptr},
        {"   ", 0, nullptr},
        {"TODAY", 0, nullptr},
        {"T+3", 0, nullptr},
        {"5", 0, nullptr},
        {"2500", 0, nullptr},
        {"12 25 2008", 0, nullptr},
        {"12/25-2008", 0, nullptr},
        {"12/25/2008/1", 0, nullptr},
        {"2/30/2009", 0, nullptr},
        {"13/25/2008", 0, nullptr},
        {"1/1/10000", 0, nullptr},
        {"10:75", VAR_TIMEVALUEONLY, nullptr},
        {"25:00", 0, nullptr},
        {"13:00 PM", 0, nullptr},
        {"AM 10", 0, nullptr},
        {"March", 0, nullptr},
        {"Marchy 5 2009", 0, nullptr},
        {"10:30 10:30", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The object starts at 1234.5, which shows that a refused parse marks it invalid but
        // leaves its value in place.
        COleDateTime date(1234.5);
        const bool ok = date.ParseDateTime(c.text, c.flags);
        if (!c.expected) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
            EXPECT_DOUBLE_EQ(static_cast<DATE>(date), 1234.5);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(Text(date), c.expected);
        }
    }
    COleDateTime christmas;
    // With default flags and the default picture the text reads month first, giving the 39807 of
    // the first test.
    ASSERT_TRUE(christmas.ParseDateTime("12/25/2008"));
    EXPECT_DOUBLE_EQ(static_cast<DATE>(christmas), 39807.0);
}

TEST(OleDateTime, NumericDatesFollowTheShortDatePicture) {
    // The picture sets only the order of day, month and year: its quoted words are ignored, and a
    // slash still separates. A picture that ends in its separator requires exactly that one
    // separator after the date, and a time may come before or after the date.
    struct Case {
        const char* picture;
        const char* text;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"dd/MM/yyyy", "05/03/2009", "2009-03-05 00:00:00"},
        {"d.M.yy", "5.3.09", "2009-03-05 00:00:00"},
        {"dd/MM/yyyy", "25/12", "2009-12-25 00:00:00"},
        {"yy/MM/dd", "09/03/05", "2009-03-05 00:00:00"},
        {"'day' d 'of' M, yyyy", "5/3/2009", "2009-03-05 00:00:00"},
        {"M/d/yyyy", "05/03/2009", "2009-05-03 00:00:00"},
        // A four-digit first number is the year in every order.
        {"dd/MM/yyyy", "2009/03/05", "2009-03-05 00:00:00"},
        // Pictures that end in their separator write it after the date too.
        {"yyyy.MM.dd.", "2009.03.05.", "2009-03-05 00:00:00"},
        {"d.M.yyyy.", "5.3.2009.", "2009-03-05 00:00:00"},
        {"yyyy. MM. dd.", "2009. 03. 05.", "2009-03-05 00:00:00"},
        {"d.M.yyyy.", "5.3.2009. 10:30", "2009-03-05 10:30:00"},
        {"d.M.yyyy.", "10:30 5.3.2009.", "2009-03-05 10:30:00"},
        {"d.M.", "5.3.", "2009-03-05 00:00:00"},
        {"d.M.yyyy.", "5.3.2009/", nullptr},
        {"d.M.yyyy.", "5.3.2009..", nullptr},
        {"d.M.yyyy.", "5.3.2009. 10:30 7", nullptr},
        {"d.M.yyyy.", "5.", nullptr},
        {"d.M.yyyy.", "March 5 2009.", nullptr},
    };
    FixedNow now(Date(2009, 6, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.text);
        // The picture changes for each case, so every case is read under its own order.
        SetRegionalValue("sShortDate", c.picture);
        COleDateTime date;
        EXPECT_EQ(date.ParseDateTime(c.text), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(Text(date), c.expected);
        }
    }
    // Under a day-first picture 25 cannot be a month, so an American date is refused.
    SetRegionalValue("sShortDate", "dd/MM/yyyy");
    COleDateTime date;
    EXPECT_FALSE(date.ParseDateTime("12/25/2008"));
}

// Two-digit years stand for the hundred years from 79 before to 20 after the clock's year.
TEST(OleDateTime, TwoDigitYearsSlideWithTheClock) {
    // Two-digit years map into the window from the clock year minus 79 to plus 20: for 2009 that
    // is 1930 to 2029, and for 2035 it is 1956 to 2055. A four-digit year is taken as written.
    struct Case {
        int clockYear;
        const char* text;
        const char* expected;
    } cases[] = {
        {2009, "1/2/29", "2029-01-02 00:00:00"},
        {2009, "1/2/30", "1930-01-02 00:00:00"},
        {2009, "1/2/00", "2000-01-02 00:00:00"},
        {2009, "05-Mar-99", "1999-03-05 00:00:00"},
        // A clock at the end of 2029 reads next year's dates in the next year.
        {2029, "1/8/30", "2030-01-08 00:00:00"},
        {2029, "1/2/49", "2049-01-02 00:00:00"},
        {2029, "1/2/50", "1950-01-02 00:00:00"},
        {2035, "1/2/55", "2055-01-02 00:00:00"},
        {2035, "1/2/56", "1956-01-02 00:00:00"},
        {2035, "05-Mar-36", "2036-03-05 00:00:00"},
        {2035, "1/2/2130", "2130-01-02 00:00:00"},
    };
    FixedNow now(Date(2009, 6, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clockYear << " " << c.text);
        // The pinned clock moves to each case's year before parsing.
        now.Set(Date(c.clockYear, 6, 10));
        COleDateTime date;
        EXPECT_TRUE(date.ParseDateTime(c.text));
        EXPECT_EQ(Text(date), c.expected);
    }
}

// The date order is kept between reads; a change of the picture, by this process or another,
// applies to the next read.
TEST(OleDateTime, ShortPictureChangesApplyAtOnce) {
    FixedNow now(Date(2009, 6, 10));
    // The day-month order of 05/03/2009 depends on the picture in force when read is called.
    auto read = [] {
        COleDateTime date;
        return date.ParseDateTime("05/03/2009") ? Text(date) : "refused";
    };
    // Under the default picture the first number is the month.
    EXPECT_EQ(read(), "2009-05-03 00:00:00");
    SetRegionalValue("sShortDate", "dd/MM/yyyy");
    EXPECT_EQ(read(), "2009-03-05 00:00:00");
    // A second read under the same picture must give the same answer.
    EXPECT_EQ(read(), "2009-03-05 00:00:00");

    // Another process writes the picture.
    const std::string key = "HKCU\\Control Panel\\International";
    // A separate process writes each picture, and the very next read must follow it: M/d/yyyy
    // gives 3 May, dd/MM/yyyy gives 5 March.
    for (const char* picture : {"M/d/yyyy", "dd/MM/yyyy"}) {
        ASSERT_EQ(RunProgram({HelperPath("corvanta-reg"), "set", key, "sShortDate", "sz", picture}).status,
                  0);
        EXPECT_EQ(read(), picture[0] == 'M' ? "2009-05-03 00:00:00" : "2009-03-05 00:00:00") << picture;
    }
}
