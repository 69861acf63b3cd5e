/*
 * Checks the date phrase grammar through ParsePhrase, which parses a text against a fixed current
 * time and returns either the date as "YYYY-MM-DD hh:mm:ss" or one of the markers "FALSE" and
 * "invalid". The table test covers numeric dates, relative words, holidays, counts, n-th weekdays
 * and sums. A second test checks which readers are tried and in what order, and whether a
 * date-only read accepts a time. A third checks that nested steps and long sums are bounded. Each
 * check installs FixedNow so that the phrases resolve against a known moment.
 */
#include "scheduler/DatePhraseGrammar.h"

#include "tests/scheduler/PhraseTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvanta::test;

namespace {
// Thursday 5 March 2009, 14:30.
const COleDateTime kThursday = Date(2009, 3, 5, 14, 30);
} // namespace

TEST(RelativeDates, PhrasesFromNow) {
    // Each case carries its own current time, because weekdays, holidays and year steps resolve
    // from it.
    const struct {
        // Results depend on this value; for example "sunday" read on Sunday 8 March gives 15
        // March, and "NEXT YEAR" read on 29 February 2008 gives "invalid" because 29 February 2009
        // does not exist.
        COleDateTime now;
        // Matching ignores case: "christmas" and "XMAS" both give 25 December.
        const char* text;
        // Day and week steps keep the current time of day ("today" gives 14:30). Month, year and
        // holiday results fall at midnight; for example "IN 2 MONTHS" gives 2009-05-05 00:00:00.
        const char* expected;
    } cases[] = {
        // Digits without separators are a month-first date.
        {kThursday, "010208", "2008-01-02 00:00:00"},
        {kThursday, "01022008", "2008-01-02 00:00:00"},
        {kThursday, "0102200", "FALSE"},
        {kThursday, "today", "2009-03-05 14:30:00"},
        {kThursday, "yesterday", "2009-03-04 14:30:00"},
        {kThursday, "DY", "2009-03-03 14:30:00"},
        {kThursday, "day after tomorrow", "2009-03-07 14:30:00"},
        {kThursday, "last week", "2009-02-26 14:30:00"},
        {kThursday, "christmas", "2009-12-25 00:00:00"},
        {kThursday, "XMAS", "2009-12-25 00:00:00"},
        // An abbreviation inside a hyphenated name is expanded too, and the name is lost.
        {kThursday, "X-MAS", "FALSE"},
        {kThursday, "NEXT YEAR", "2010-03-05 00:00:00"},
        {kThursday, "this past year", "2008-03-05 00:00:00"},
        {Date(2008, 2, 29, 9), "NEXT YEAR", "invalid"},
        // Weekdays: today's own weekday is a week away.
        {Date(2009, 3, 8, 14, 30), "sunday", "2009-03-15 14:30:00"},
        {Date(2009, 3, 8, 14, 30), "last sunday", "2009-03-01 14:30:00"},
        {Date(2009, 3, 8, 14, 30), "monday", "2009-03-09 14:30:00"},
        {kThursday, "past tuesday", "2009-03-03 14:30:00"},
        {kThursday, "N6", "2009-03-06 14:30:00"},
        {kThursday, "A DAY AGO", "2009-03-04 14:30:00"},
        {kThursday, "DAYS FROM NOW", "2009-03-06 14:30:00"},
        // Counts: a word that is not a number counts 0.
        {kThursday, "3 DAYS AGO", "2009-03-02 14:30:00"},
        {kThursday, "THREE DAYS AGO", "2009-03-05 14:30:00"},
        {kThursday, "A WEEK AGO", "2009-03-05 14:30:00"},
        {kThursday, "5 WEEK AGO", "2009-01-29 14:30:00"},
        {kThursday, "MANY DAYS", "2009-03-05 14:30:00"},
        {kThursday, "2 WEEKS FROM NOW", "2009-03-19 14:30:00"},
        {Date(2009, 5, 15, 9), "2 MONTHS AGO", "2009-03-15 00:00:00"},
        {Date(2009, 5, 15, 9), "2 MONTH AGO", "FALSE"},
        {Date(2009, 5, 15, 9), "A MONTH FROM NOW", "2009-06-15 00:00:00"},
        {Date(2009, 5, 15, 9), "3 YEARS AGO", "2006-05-15 00:00:00"},
        {Date(2009, 5, 15, 9), "YEAR FROM NOW", "2010-05-15 00:00:00"},
        {kThursday, "IN 3 DAYS", "2009-03-08 14:30:00"},
        {kThursday, "3 DAYS", "2009-03-08 14:30:00"},
        {kThursday, "IN 2 WEEKS", "2009-03-19 14:30:00"},
        {kThursday, "IN 2 MONTHS", "2009-05-05 00:00:00"},
        {kThursday, "2 YEARS", "2011-03-05 00:00:00"},
        // The n-th weekday of a month, this year or next.
        {kThursday, "2ND TUESDAY IN NOVEMBER", "2009-11-10 00:00:00"},
        {Date(2009, 11, 11, 9), "2ND TUESDAY IN NOVEMBER", "2010-11-09 00:00:00"},
        {kThursday, "first monday in sep", "2009-09-07 00:00:00"},
        {kThursday, "5TH SUNDAY IN FEB", "FALSE"},
        {kThursday, "2ND TUESDAY IN SEPT", "FALSE"},
        // Steps from another date, and arithmetic with a sign.
        {kThursday, "3 DAYS AFTER CHRISTMAS", "2009-12-28 00:00:00"},
        {kThursday, "2 WEEKS FROM TODAY", "2009-03-19 14:30:00"},
        {kThursday, "1 YEARS BEFORE EASTER", "2008-04-12 00:00:00"},
        {kThursday, "2 DAYS BEFORE 3 DAYS AFTER CHRISTMAS", "2009-12-26 00:00:00"},
        {kThursday, "TODAY+5", "2009-03-10 14:30:00"},
        {kThursday, "TODAY + 5", "2009-03-10 14:30:00"},
        {kThursday, "TODAY +5", "2009-03-10 14:30:00"},
        {kThursday, "TODAY PLUS 5", "2009-03-10 14:30:00"},
        {kThursday, "5+TODAY", "2009-03-10 14:30:00"},
        {kThursday, "T+3", "2009-03-08 14:30:00"},
        {kThursday, "CHRISTMAS - 1 WEEKS", "2009-12-18 00:00:00"},
        {kThursday, "TODAY - 2 DAYS", "2009-03-03 14:30:00"},
        {kThursday, "TOMORROW MINUS 3", "2009-03-03 14:30:00"},
        {kThursday, "2 DAYS + TODAY", "2009-03-07 14:30:00"},
        {kThursday, "TODAY + FIVE", "FALSE"},
        // Counted weekdays within 200 days.
        {kThursday, "2 FRIDAYS AGO", "2009-02-20 14:30:00"},
        {kThursday, "0 FRIDAYS AGO", "2009-03-04 14:30:00"},
        {kThursday, "2 MONDAYS FROM NOW", "2009-03-16 14:30:00"},
        {kThursday, "1 THURSDAYS FROM TODAY", "2009-03-12 14:30:00"},
        {kThursday, "30 MONDAYS FROM NOW", "FALSE"},
        // Holidays with a direction.
        {Date(2009, 12, 25, 12), "NEXT CHRISTMAS", "2010-12-25 00:00:00"},
        {Date(2009, 12, 25, 12), "LAST CHRISTMAS", "2009-12-25 00:00:00"},
        {kThursday, "next thanksgiving", "2009-11-26 00:00:00"},
        {kThursday, "NEXT MONTH", "FALSE"},
        {kThursday, "NM", "FALSE"},
        {kThursday, "EASTER 2010", "2010-04-04 00:00:00"},
        {kThursday, "CHRISTMAS 2010", "2010-12-25 00:00:00"},
    };
    for (const auto& c : cases) {
        // Several phrases appear with more than one current time, such as "NEXT YEAR" and "2ND
        // TUESDAY IN NOVEMBER", so a failure is labelled with both the text and the time.
        SCOPED_TRACE(std::string(c.text) + " on " + Text(c.now));
        // This clock lives only for one iteration, so each parse sees the current time of its own
        // case.
        FixedNow now(c.now);
        // VAR_DATEVALUEONLY asks for a date-only read, which refuses texts that are only times.
        EXPECT_EQ(ParsePhrase(c.text, VAR_DATEVALUEONLY), c.expected);
    }
}

TEST(RelativeDates, DateEntryFallsBackToTimes) {
    // The date parser's own forms come out at midnight, whatever the fixed time of day is.
    FixedNow now(kThursday);
    // The date parser reads its own forms first; the phrases are not asked.
    EXPECT_EQ(ParsePhrase("12/25/2008"), "2008-12-25 00:00:00");
    // A date-only read refuses a time, a date and time read falls back to the time phrases.
    EXPECT_EQ(ParsePhrase("10:30", VAR_DATEVALUEONLY), "FALSE");
    EXPECT_EQ(ParsePhrase("half past 4", VAR_DATEVALUEONLY), "FALSE");
    // A time read alone comes back on the COleDateTime zero day, 1899-12-30, carrying the parsed
    // hour and minute.
    EXPECT_EQ(ParsePhrase("half past 4"), "1899-12-30 16:30:00");
    // The same seven digits that a date-only read refuses are accepted by the time fallback.
    EXPECT_EQ(ParsePhrase("0102200"), "1899-12-30 23:00:00");
    // Empty text is refused even when times are allowed.
    EXPECT_EQ(ParsePhrase(""), "FALSE");
}

TEST(RelativeDates, NestingIsBounded) {
    FixedNow now(kThursday);
    std::string nested = "TODAY";
    // The loop runs kMaxPhraseNesting - 1 times, wrapping TODAY in that many "1 DAYS AFTER"
    // clauses.
    for (int depth = 1; depth < scheduler::Internal::kMaxPhraseNesting; ++depth)
        nested = "1 DAYS AFTER " + nested;
    // Each clause adds one day and keeps TODAY's 14:30, so d clauses give 5 + d March.
    EXPECT_EQ(ParsePhrase(nested),
              Text(Date(2009, 3, 5 + scheduler::Internal::kMaxPhraseNesting - 1, 14, 30)));
    // One more clause reaches kMaxPhraseNesting and the whole phrase is refused, so the deepest
    // accepted nesting is kMaxPhraseNesting - 1.
    EXPECT_EQ(ParsePhrase("1 DAYS AFTER " + nested), "FALSE");

    // A long stored text of sums is refused, not followed to its end.
    std::string sums;
    // 20000 repetitions make a 40000-character chain of sums in front of TODAY.
    for (int i = 0; i < 20000; ++i)
        sums += "1+";
    // Each single "1+" has the same form as "5+TODAY", which the table accepts, so the refusal
    // here comes from the length of the chain.
    EXPECT_EQ(ParsePhrase(sums + "TODAY"), "FALSE");
}
