/*
 * Tests how ParsePhrase reads time texts, with "now" fixed at 2009-03-05 14:20. One table covers
 * clock times under each hour mode and PM threshold, the words noon, midnight and o'clock, and
 * forms with past, till, after and until. A second covers counts of minutes or hours from now or
 * ago. Results are compared as texts: a date and time, "FALSE" when the phrase is refused, or
 * "invalid".
 */
#include "tests/scheduler/PhraseTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvanta::test;

TEST(TimePhrases, ClockTimesByHourMode) {
    FixedNow now(Date(2009, 3, 5, 14, 20));
    // In mode 0 with threshold 7, "5" becomes 17:00 but "7" stays 07:00. "930" is read as 9:30,
    // "2500" ends at 23:00, and "1075" is invalid because of its 75 minutes.
    const struct {
        int mode, threshold;
        const char* text;
        const char* expected; // a time of the zero date, FALSE, or invalid
    } cases[] = {
        {0, 7, "5", "17:00"},
        {0, 7, "7", "07:00"},
        {0, 7, "0", "12:00"},
        {0, 7, "12", "12:00"},
        {0, 7, "30", "23:00"},
        {0, 7, "930", "09:30"},
        {0, 7, "130", "13:30"},
        {0, 7, "0615", "18:15"},
        {0, 7, "0815", "08:15"},
        {0, 7, "1745", "17:45"},
        {0, 7, "2500", "23:00"},
        {0, 7, "1075", "invalid"},
        {0, 7, "5 OCLOCK", "17:00"},
        {0, 7, "5 O'CLOCK", "17:00"},
        {0, 7, "10 O CLOCK", "10:00"},
        {0, 7, "5OCLOCK", "FALSE"},
        {0, 7, "NOON", "12:00"},
        {0, 7, "midnight", "00:00"},
        {0, 7, "10 PAST 3", "15:10"},
        {0, 7, "5 TILL NOON", "11:55"},
        {0, 7, "15 MINUTES AFTER 2", "14:15"},
        {0, 7, "20 until 5", "16:40"},
        {0, 7, "HALF PAST 4", "16:30"},
        {0, 7, "59 PAST 3", "FALSE"},
        {0, 7, "0 PAST 3", "FALSE"},
        {0, 7, "HALF PAST NOON", "12:30"},
        {0, 7, "10 BEFORE 3", "FALSE"},
        {0, 7, "HALF PAST", "FALSE"},
        // Mode 1 adds 12 to an hour before the current one (14:20).
        {1, 7, "3", "15:00"},
        {1, 7, "2", "14:00"},
        {1, 7, "230", "14:30"},
        {1, 7, "0130", "13:30"},
        {1, 7, "5 OCLOCK", "17:00"},
        // Mode 2 adds 12 below the PM threshold, except for four digits.
        {2, 9, "830", "20:30"},
        {2, 9, "8", "20:00"},
        {2, 9, "0830", "08:30"},
        {2, 9, "930", "09:30"},
        // Mode 3 reads a 24-hour clock, but o'clock hours below 7 are still afternoon.
        {3, 7, "5", "05:00"},
        {3, 7, "5 OCLOCK", "17:00"},
        {3, 7, "0615", "06:15"},
        {3, 7, "2500", "23:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in mode " + std::to_string(c.mode));
        const std::string expected = c.expected;
        // A clock time alone lands on the zero date with zero seconds, e.g. "17:00" gives
        // "1899-12-30 17:00:00".
        const std::string full =
            expected == "FALSE" || expected == "invalid" ? expected : "1899-12-30 " + expected + ":00";
        // The same result is expected with the time-only flag and without any flag.
        EXPECT_EQ(ParsePhrase(c.text, VAR_TIMEVALUEONLY, c.mode, c.threshold), full);
        EXPECT_EQ(ParsePhrase(c.text, 0, c.mode, c.threshold), full);
    }
}

// Counts are added to or taken from the fixed now: "90 MINUTES AGO" gives 14:20 − 1:30 = 12:50,
// while "1 HOUR FROM NOW" is refused.
TEST(TimePhrases, CountsFromNow) {
    FixedNow now(Date(2009, 3, 5, 14, 20));
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"now", "2009-03-05 14:20:00"},
        {"10 MINUTES FROM NOW", "2009-03-05 14:30:00"},
        {"2 HOURS AGO", "2009-03-05 12:20:00"},
        {"90 MINUTES AGO", "2009-03-05 12:50:00"},
        {"3 HOURS FROM NOW", "2009-03-05 17:20:00"},
        {"1 HOUR FROM NOW", "FALSE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePhrase(c.text, VAR_TIMEVALUEONLY), c.expected) << c.text;
}
