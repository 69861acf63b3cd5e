// The search bar's readings of start times, durations and days.
#include "player/SearchParsers.h"

#include <gtest/gtest.h>

// Each case starts the output as "unchanged". A refused text must leave it as it is, and an
// accepted one must become six digits, HHMMSS. "7:05:09 PM" adds 12 to give 190509, "12 am" gives
// hour 00 and "12 pm" stays 12. "13 pm" is refused. "25" and "9:75" carry no am or pm and pass
// with their fields as written.
TEST(SearchParsersTest, StartTimes) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: refused
    };
    const Case cases[] = {
        {"2pm", "140000"},        {"12 am", "000000"}, {"12:30 pm", "123000"},
        {"13 pm", nullptr},       {"25", "250000"},    {"00 : 00 : 00", "000000"},
        {"7:05:09 PM", "190509"}, {"9:75", "097500"},  {"12 pm", "120000"},
        {"noon", nullptr},        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        const bool ok = ParseStartTime(c.text, out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.text;
        EXPECT_EQ(out, c.expected ? c.expected : "unchanged") << c.text;
    }
}

// Units are summed: "1 DAY 2 Hrs 3 m 4 s" is 86400 + 7200 + 180 + 4 = 93784. A bare "5" has no
// unit and reads 0. "1h 1h" reads 3600, so a repeated unit is not added again.
TEST(SearchParsersTest, Durations) {
    struct Case {
        const char* text;
        int seconds;
    };
    const Case cases[] = {
        {"1 hour 30 min", 5400},
        {"5", 0},
        {"2 d", 172800},
        {"1h 1h", 3600},
        {"10 sec", 10},
        {"30 secs", 30},
        {"01 min", 60},
        {"10 mins", 600},
        {"01 hour", 3600},
        {"12 hours", 43200},
        {"07 days", 604800},
        {"1 DAY 2 Hrs 3 m 4 s", 93784},
        // Sums beyond 32 bits are cut, never wrapped.
        {"99999 d", 2147483647},
        {"24855 d", 2147472000},
        {"24856 d", 2147483647},
        {"99999999999999999999 s", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
}

// Either "YYYY/MM/DD", with spaces allowed around each part, or eight digits given whole becomes
// YYYYMMDD. An unpadded month or day, a trailing character, a ninth digit and the empty text are
// all refused.
TEST(SearchParsersTest, Days) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"2024/05/01", "20240501"}, {" 2024 / 05 / 01 ", "20240501"},
        {"19010000", "19010000"},   {"19009999", nullptr},
        {"2024/5/1", nullptr},      {"2024/05/01x", nullptr},
        {"202405011", nullptr},     {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        const bool ok = ParseDayText(c.text, out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.text;
        // The output is checked only when the text is accepted.
        if (c.expected) {
            EXPECT_EQ(out, c.expected) << c.text;
        }
    }
}
