/*
 * Tests the parse entry of COleDateTimeEx and its text helpers. ParseDateTime tries the system
 * date parser first. When that fails, it prepares the text (trimmed, upper-cased, blanks
 * collapsed, abbreviations expanded, an AM or PM mark rewritten) and offers it to the registered
 * phrase grammars, the date phrase before the time phrase as the flags allow. RecordingPhrases
 * stands in for those grammars to show what they receive. Further tests cover the predicates for
 * day kinds, months and leap years, and the hour mode and PM threshold, including how copies carry
 * them.
 */
#include "scheduler/OleDateTimeEx.h"

#include "scheduler/DatePhraseParser.h"
#include "tests/scheduler/SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace corvanta::test;

namespace {

// Phrase grammars that record what the parse entry hands them.
class RecordingPhrases final : public IDatePhraseParser {
public:
    // Registering in the constructor and clearing in the destructor limits the recorder's effect
    // to the lifetime of the test object that owns it.
    RecordingPhrases() { SetDatePhraseParser(this); }
    ~RecordingPhrases() override { SetDatePhraseParser(nullptr); }

    // Records the prepared text and the hour mode of the object being parsed, and writes the
    // output only when told to answer.
    BOOL ParseRelativeDate(const COleDateTimeEx& self, const std::string& text,
                           COleDateTime& out) const override {
        calls.push_back("date:" + text);
        hourMode = self.GetHourMode();
        if (dateResult)
            out = result;
        return dateResult;
    }
    BOOL ParseTimePhrase(const COleDateTimeEx&, const std::string& text, COleDateTime& out) const override {
        calls.push_back("time:" + text);
        if (timeResult)
            out = result;
        return timeResult;
    }

    // These are mutable because the overrides that update them are const.
    mutable std::vector<std::string> calls;
    mutable int hourMode = -1;
    BOOL dateResult = FALSE;
    BOOL timeResult = FALSE;
    COleDateTime result;
};

} // namespace

// 39807 is the OLE serial day of 25 December 2008. A refusal sets the status to invalid but keeps
// the stored value.
TEST(OleDateTimeEx, ParseEntryReadsSystemFormsAndRefusesUnknownText) {
    COleDateTimeEx date;
    ASSERT_TRUE(date.ParseDateTime("12/25/2008", 0, LOCALE_USER_DEFAULT));
    EXPECT_DOUBLE_EQ(static_cast<DATE>(date), 39807.0);
    EXPECT_TRUE(date.IsValid());

    // A time alone where only a date will do: refused, the value stays.
    date.SetValue(COleDateTime(40000.25));
    EXPECT_FALSE(date.ParseDateTime("10:30", VAR_DATEVALUEONLY, LOCALE_USER_DEFAULT));
    EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
    EXPECT_DOUBLE_EQ(static_cast<DATE>(date), 40000.25);

    // Written-out AM marks reach the date parser in its own form.
    ASSERT_TRUE(date.ParseDateTime("10 A.M.", 0, LOCALE_USER_DEFAULT));
    EXPECT_EQ(Text(date), "1899-12-30 10:00:00");
    ASSERT_TRUE(date.ParseDateTime("10:15 p.m.", VAR_TIMEVALUEONLY, LOCALE_USER_DEFAULT));
    EXPECT_EQ(Text(date), "1899-12-30 22:15:00");

    // A text that neither the date parser nor a phrase reads is refused and the value stays.
    date.SetValue(COleDateTime(40000.0));
    // With no phrase grammar registered, none of these is understood, so each is refused, the
    // empty text included.
    for (const char* phrase : {"X-MAS", "NM", "LM", "5OCLOCK", ""})
        EXPECT_FALSE(date.ParseDateTime(phrase, 0, LOCALE_USER_DEFAULT)) << phrase;
    EXPECT_DOUBLE_EQ(static_cast<DATE>(date), 40000.0);
}

// Expected calls are listed in order. With flags 0 the date phrase is tried and then the time
// phrase; VAR_DATEVALUEONLY tries only the date phrase, and VAR_TIMEVALUEONLY only the time
// phrase. Text that the system parser reads never reaches them, so an empty list means TRUE. "  x
// mas " shows the preparation: trimmed, blanks collapsed, the lone X expanded.
TEST(OleDateTimeEx, ParseEntryHandsPreparedTextToThePhrasesByFlags) {
    RecordingPhrases phrases;
    struct Case {
        const char* text;
        DWORD flags;
        std::vector<std::string> calls;
    } cases[] = {
        {"  x  mas ", 0, {"date:CHRISTMAS MAS", "time:CHRISTMAS MAS"}},
        {"t+3", 0, {"date:TODAY+3", "time:TODAY+3"}},
        {"n1", 5, {"date:NEXT SUNDAY", "time:NEXT SUNDAY"}},
        {"10:30", VAR_DATEVALUEONLY, {"date:10:30"}},
        {"xmas", VAR_DATEVALUEONLY, {"date:XMAS"}},
        {"half  past 4", VAR_TIMEVALUEONLY, {"time:HALF PAST 4"}},
        {"10 a.m. tomorrow", 0, {"date:10 AM TOMORROW", "time:10 AM TOMORROW"}},
        {"12/25/2008", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        phrases.calls.clear();
        COleDateTimeEx date;
        EXPECT_EQ(date.ParseDateTime(c.text, c.flags, LOCALE_USER_DEFAULT), c.calls.empty() ? TRUE : FALSE);
        EXPECT_EQ(phrases.calls, c.calls);
    }

    // A phrase that is understood but names no real date: TRUE with an invalid value.
    phrases.dateResult = TRUE;
    // 30 February 2009 is no real date. A phrase answer of TRUE is still passed on although the
    // value is invalid, and the recorder sees the object's hour mode of 2.
    phrases.result = COleDateTime(2009, 2, 30, 0, 0, 0);
    COleDateTimeEx date;
    date.SetHourMode(2);
    EXPECT_TRUE(date.ParseDateTime("FEB 29 NEXT YEAR", 0, LOCALE_USER_DEFAULT));
    EXPECT_FALSE(date.IsValid());
    EXPECT_EQ(phrases.hourMode, 2);

    // The time phrase answers when the date phrase does not; the object keeps its own hour mode.
    phrases.dateResult = FALSE;
    phrases.timeResult = TRUE;
    phrases.result = Date(1899, 12, 30, 16, 30);
    // The date phrase refuses, so the time phrase's value is taken, and copying it in leaves the
    // object's hour mode as it was.
    EXPECT_TRUE(date.ParseDateTime("HALF PAST 4", 0, LOCALE_USER_DEFAULT));
    EXPECT_EQ(Text(date), "1899-12-30 16:30:00");
    EXPECT_EQ(date.GetHourMode(), 2);
}

// Only the first mark after position 0 is rewritten, as "AM " or "PM " followed by a blank, and
// then the whole text is upper-cased. Texts such as "10 am" or "noon" come back untouched. In
// "Pizza man", the "a m" across the blank counts as a mark, giving "PIZZ AM AN".
TEST(OleDateTimeEx, NormalizeAmPmRewritesTheFirstMarkAfterTheStart) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"10 A.M.", "10 AM "},
        {"10 P M.", "10 PM "},
        {"A.M. 10", "A.M. 10"},
        {"10:30 pm.", "10:30 PM "},
        {"10 a m", "10 AM "},
        {"9 p.m", "9 PM "},
        {"10 am", "10 am"},
        {"noon", "noon"},
        {"10 A.M. 5 P.M.", "10 AM 5 P.M."},
        {"Pizza man", "PIZZ AM AN"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COleDateTimeEx::NormalizeAmPm(c.text), c.expected) << c.text;
}

TEST(OleDateTimeEx, TextHelpers) {
    using X = COleDateTimeEx;
    // TrimText drops spaces, tabs and newlines at both ends, and upper-cases only when asked to.
    EXPECT_EQ(X::TrimText(" \t next week \n", true), "NEXT WEEK");
    EXPECT_EQ(X::TrimText(" Next ", false), "Next");
    // EqualsNoCase ignores case and trailing blanks, but not leading ones.
    EXPECT_TRUE(X::EqualsNoCase("Next  ", "NEXT"));
    EXPECT_FALSE(X::EqualsNoCase(" NEXT", "NEXT"));
    // A prefix's trailing blank may be missing when the text ends there, but must be present
    // otherwise, so "NEXTFRIDAY" does not start with "NEXT ".
    EXPECT_TRUE(X::StartsWith("NEXT", "NEXT "));
    EXPECT_TRUE(X::StartsWith("next friday", "NEXT "));
    EXPECT_FALSE(X::StartsWith("NEXTFRIDAY", "NEXT "));
    EXPECT_TRUE(X::EndsWith("3 DAYS AGO", "AGO"));
    // Only a trailing blank may be missing: a suffix's leading blank must be there.
    EXPECT_FALSE(X::EndsWith("AGO", " AGO"));
    EXPECT_FALSE(X::EndsWith("3 DAYS AGO", "DAYS"));

    // IsNumberText accepts digits joined by a hyphen, as in "12-3". A first or last word counts
    // only when another word follows or precedes it, so "3" alone matches neither. LeadingNumber
    // reads the digits before a suffix ("2ND" gives 2), keeps a minus sign, and clamps an overflow
    // to INT_MAX.
    struct Numbers {
        const char* text;
        bool number, first, last;
        int leading;
    } numbers[] = {
        {"", false, false, false, 0},
        {"12-3", true, false, false, 0},
        {"1a", false, false, false, 0},
        {"3 DAYS", false, true, false, 3},
        {"3", true, false, false, 0},
        {"IN 2", false, false, true, 0},
        {"-2 WEEKS", false, true, false, -2},
        {"2ND MONDAY", false, false, false, 2},
        {"99999999999 X", false, true, false, INT_MAX},
    };
    for (const Numbers& n : numbers) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(X::IsNumberText(n.text), n.number);
        EXPECT_EQ(X::FirstWordIsNumber(n.text), n.first);
        EXPECT_EQ(X::LastWordIsNumber(n.text), n.last);
        EXPECT_EQ(X::LeadingNumber(n.text), n.leading);
    }

    // Only runs of spaces shrink; tabs and a single trailing space stay.
    EXPECT_EQ(X::CollapseBlanks("A  B   C\t\tD "), "A B C\t\tD ");
    // Abbreviations are replaced only as whole upper-case words: the "X" in "X-MAS" is a word,
    // "XMAS" is not, and a lower-case "t" is left alone.
    EXPECT_EQ(X::ExpandAbbreviations("T+3"), "TODAY+3");
    EXPECT_EQ(X::ExpandAbbreviations("N1"), "NEXT SUNDAY");
    EXPECT_EQ(X::ExpandAbbreviations("X-MAS"), "CHRISTMAS-MAS");
    EXPECT_EQ(X::ExpandAbbreviations("X MASS"), "CHRISTMAS MASS");
    EXPECT_EQ(X::ExpandAbbreviations("XMAS"), "XMAS");
    EXPECT_EQ(X::ExpandAbbreviations("NYE 2009"), "NEW YEARS EVE 2009");
    EXPECT_EQ(X::ExpandAbbreviations("t"), "t");
    EXPECT_EQ(X::Abbreviations().size(), 39u);

    // Any time of day on 1899-12-30 counts as the zero date; an invalid value does not.
    EXPECT_TRUE(X::IsZeroDate(Date(1899, 12, 30, 17, 0)));
    EXPECT_FALSE(X::IsZeroDate(Date(1899, 12, 31)));
    EXPECT_FALSE(X::IsZeroDate(COleDateTime(2009, 2, 30, 0, 0, 0)));

    // Rows are month, year and days. 1900 is not a leap year but 2000 is, and months outside 1 to
    // 12 give 0.
    const int days[][3] = {{1, 2009, 31}, {2, 2009, 28}, {2, 2008, 29}, {2, 1900, 28},
                           {2, 2000, 29}, {4, 2009, 30}, {13, 2009, 0}, {0, 2009, 0}};
    for (const auto& d : days)
        EXPECT_EQ(X::DaysInMonth(d[0], d[1]), d[2]) << d[0] << "/" << d[1];
}

// A new object has hour mode 0, PM threshold 7 and the zero value. The threshold ignores -1, 0 and
// 12 but takes 11, and hour mode 4 leaves the mode at 0. The copy constructor takes only the date,
// so the modes go back to their defaults, while CopyFrom also copies the hour mode and threshold.
TEST(OleDateTimeEx, ModesThresholdsAndCopies) {
    COleDateTimeEx date;
    EXPECT_EQ(date.GetHourMode(), 0);
    EXPECT_EQ(date.GetPmThreshold(), 7);
    EXPECT_DOUBLE_EQ(static_cast<DATE>(date), 0.0);
    for (int ignored : {-1, 0, 12})
        date.SetPmThreshold(ignored);
    EXPECT_EQ(date.GetPmThreshold(), 7);
    date.SetPmThreshold(11);
    EXPECT_EQ(date.GetPmThreshold(), 11);
    date.SetHourMode(4);
    EXPECT_EQ(date.GetHourMode(), 0);
    date.SetHourMode(3);
    date.SetValue(Date(2009, 3, 5));

    const COleDateTimeEx constructed(date);
    EXPECT_EQ(Text(constructed), "2009-03-05 00:00:00");
    EXPECT_EQ(constructed.GetHourMode(), 0);
    EXPECT_EQ(constructed.GetPmThreshold(), 7);

    COleDateTimeEx copied;
    copied.CopyFrom(date);
    EXPECT_EQ(Text(copied), "2009-03-05 00:00:00");
    EXPECT_EQ(copied.GetHourMode(), 3);
    EXPECT_EQ(copied.GetPmThreshold(), 11);

    // ReservedDayRule returns TRUE and leaves the value as it was.
    EXPECT_TRUE(copied.ReservedDayRule(1, 2));
    EXPECT_EQ(Text(copied), "2009-03-05 00:00:00");
}

// Kind 0 matches any day, 1 Monday to Friday, 2 Saturday and Sunday, and 3 to 9 one weekday each,
// starting from Sunday. Other kinds match nothing.
TEST(OleDateTimeEx, DayKindsAndPredicates) {
    // 1 to 7 March 2009 run from Sunday to Saturday.
    for (int day = 1; day <= 7; ++day) {
        const COleDateTimeEx date(Date(2009, 3, day, 15));
        const bool weekend = day == 1 || day == 7;
        SCOPED_TRACE(day);
        EXPECT_TRUE(date.IsDayOfKind(0));
        EXPECT_EQ(date.IsDayOfKind(1), !weekend);
        EXPECT_EQ(date.IsDayOfKind(2), weekend);
        for (int kind = 3; kind <= 9; ++kind)
            EXPECT_EQ(date.IsDayOfKind(kind), kind - 2 == day);
        EXPECT_FALSE(date.IsDayOfKind(10));
        EXPECT_FALSE(date.IsDayOfKind(-1));
        EXPECT_EQ(date.IsWeekday(), !weekend);
        EXPECT_TRUE(date.IsMarch());
        EXPECT_FALSE(date.IsApril());
    }
    EXPECT_TRUE(COleDateTimeEx(Date(2009, 3, 4)).IsWednesday());
    EXPECT_TRUE(COleDateTimeEx(Date(2009, 12, 4)).IsDecember());
    EXPECT_TRUE(COleDateTimeEx(Date(2008, 7, 1)).IsInLeapYear());
    EXPECT_FALSE(COleDateTimeEx(Date(2009, 7, 1)).IsInLeapYear());
    // IsLeapYear takes the year as its argument, so any object can answer it.
    COleDateTimeEx any;
    EXPECT_FALSE(any.IsLeapYear(1900));
    EXPECT_TRUE(any.IsLeapYear(2000));

    // An invalid value is a weekday and nothing else.
    const COleDateTimeEx bad(COleDateTime(2009, 2, 30, 0, 0, 0));
    EXPECT_FALSE(bad.IsValid());
    EXPECT_TRUE(bad.IsWeekday());
    EXPECT_FALSE(bad.IsWeekendDay());
    EXPECT_FALSE(bad.IsSunday());
    EXPECT_FALSE(bad.IsFebruary());
    EXPECT_FALSE(bad.IsInLeapYear());
    EXPECT_TRUE(bad.IsDayOfKind(0));
    EXPECT_TRUE(bad.IsDayOfKind(1));
    EXPECT_FALSE(bad.IsDayOfKind(2));
}
