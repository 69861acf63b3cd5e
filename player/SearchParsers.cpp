/*
 * Turns the search bar's typed texts into values. A duration is summed from unit matches, a start
 * time comes from the fullest clock pattern that matches, and a day is stripped to eight digits.
 * Counts that could overflow are held at kMaxDurationSeconds.
 */
#include "player/SearchParsers.h"

#include <boost/regex.hpp>

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace {

// Each pattern captures the count of one unit. kUnitSeconds holds that unit's seconds at the same
// index, days first.
const char* const kUnitPatterns[4] = {
    R"(\s*([0-9]+)\s*(?:days?|d)\s*)",
    R"(\s*([0-9]+)\s*(?:hours?|hrs?|h)\s*)",
    R"(\s*([0-9]+)\s*(?:minutes?|mins?|m)\s*)",
    R"(\s*([0-9]+)\s*(?:seconds?|secs?|s)\s*)",
};
const std::int64_t kUnitSeconds[4] = {86400, 3600, 60, 1};

// Tried from most fields to fewest. The last group takes am, pm or blanks, so it always takes part
// in a match, even when empty.
const char* const kTimePatterns[3] = {
    R"(\s*([0-9]{1,2})\s*:\s*([0-9]{1,2})\s*:\s*([0-9]{1,2})\s*(am|pm|\s*))",
    R"(\s*([0-9]{1,2})\s*:\s*([0-9]{1,2})\s*(am|pm|\s*))",
    R"(\s*([0-9]{1,2})\s*(am|pm|\s*))",
};

// The decimal value of a run of digits, held at kMaxDurationSeconds.
std::int64_t Count(const std::string& digits) {
    std::int64_t value = 0;
    // The check after each digit keeps value at or below kMaxDurationSeconds before the next
    // multiply, so a long run of digits cannot overflow 64 bits.
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > kMaxDurationSeconds)
            return kMaxDurationSeconds;
    }
    return value;
}

} // namespace

int ParseDuration(const std::string& text) {
    static const boost::regex units[4] = {
        boost::regex(kUnitPatterns[0], boost::regex::perl | boost::regex::icase),
        boost::regex(kUnitPatterns[1], boost::regex::perl | boost::regex::icase),
        boost::regex(kUnitPatterns[2], boost::regex::perl | boost::regex::icase),
        boost::regex(kUnitPatterns[3], boost::regex::perl | boost::regex::icase),
    };
    static const boost::regex any(std::string("(") + kUnitPatterns[0] + ")|(" + kUnitPatterns[1] + ")|(" +
                                      kUnitPatterns[2] + ")|(" + kUnitPatterns[3] + ")",
                                  boost::regex::perl | boost::regex::icase);
    std::int64_t counts[4] = {0, 0, 0, 0};
    // The combined pattern walks the text match by match, and each match is tried against the
    // single units in order to learn its unit. Example: "1 hour 30 min" gives 1 hour and 30
    // minutes, 3600 + 1800 = 5400 seconds.
    for (boost::sregex_iterator it(text.begin(), text.end(), any), end; it != end; ++it) {
        const std::string part = it->str();
        for (int unit = 0; unit < 4; ++unit) {
            boost::smatch m;
            if (boost::regex_search(part, m, units[unit])) {
                counts[unit] = Count(m[1].str());
                break;
            }
        }
    }
    std::int64_t total = 0;
    for (int unit = 0; unit < 4; ++unit)
        total += counts[unit] * kUnitSeconds[unit];
    return total > kMaxDurationSeconds ? kMaxDurationSeconds : static_cast<int>(total);
}

bool ParseStartTime(const std::string& text, std::string& hhmmss) {
    static const boost::regex patterns[3] = {
        boost::regex(kTimePatterns[0], boost::regex::perl | boost::regex::icase),
        boost::regex(kTimePatterns[1], boost::regex::perl | boost::regex::icase),
        boost::regex(kTimePatterns[2], boost::regex::perl | boost::regex::icase),
    };
    // regex_search finds the time anywhere in the text. Example: "12:30 pm" fails the first
    // pattern and matches the second with 12, 30 and "pm", keeping hour 12 and giving "123000".
    // "12 am" gives "000000" and "2pm" gives "140000".
    for (int p = 0; p < 3; ++p) {
        boost::smatch m;
        if (!boost::regex_search(text, m, patterns[p]))
            continue;
        const int fields = 3 - p; // hour, minute, second as the pattern holds them
        int hms[3] = {0, 0, 0};
        for (int i = 0; i < fields; ++i)
            hms[i] = std::stoi(m[i + 1].str());
        std::string half = m[fields + 1].str();
        for (char& c : half)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (half == "am" || half == "pm") {
            if (hms[0] > 12)
                return false;
            if (half == "pm" && hms[0] != 12)
                hms[0] += 12;
            else if (half == "am" && hms[0] == 12)
                hms[0] = 0;
        }
        char buffer[16];
        // Each field has at most two digits (a pm hour reaches at most 24), so the result is
        // always six characters.
        std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", hms[0], hms[1], hms[2]);
        hhmmss = buffer;
        return true;
    }
    return false;
}

bool ParseDayText(const std::string& text, std::string& day) {
    std::string digits;
    // Any character but a digit, a blank or "/" fails, and so does a ninth digit.
    for (char c : text) {
        if (c == ' ' || c == '/')
            continue;
        if (c < '0' || c > '9' || digits.size() == 8)
            return false;
        digits += c;
    }
    // With exactly eight digits the string comparison orders like the numbers, so "19001231" fails
    // and "20240501" passes. Month and day ranges are not checked here.
    if (digits.size() != 8 || digits < "19010000")
        return false;
    day = digits;
    return true;
}
