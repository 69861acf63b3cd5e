// Date formats and names of the user's regional settings.
#include "scheduler/OleDateTimeEx.h"

#include "common/RegionalSettings.h"

namespace {

std::string FormatFromSettings(const char* valueName, const char* fallback) {
    // When the setting cannot be read, the fixed fallback is returned as it is, without
    // conversion.
    std::string picture;
    if (!dates::Internal::ReadDatePicture(valueName, picture))
        return fallback;
    return COleDateTimeEx::ConvertDateFormat(picture);
}

} // namespace

std::string COleDateTimeEx::GetShortDateFormat() {
    return FormatFromSettings("sShortDate", "%m/%d/%Y");
}

std::string COleDateTimeEx::GetLongDateFormat() {
    return FormatFromSettings("sLongDate", "%A %B %d, %Y");
}

std::string COleDateTimeEx::ConvertDateFormat(const std::string& picture) {
    // The first entry that matches at a position wins, so longer codes come before their shorter
    // forms ("dddd" before "ddd", "dd" and "d"); matching is case sensitive, so "MM" is the month
    // and "mm" the minutes. Example: "dddd, MMMM dd" gives "%A, %B %d".
    static const struct {
        const char* picture;
        const char* format;
    } table[] = {
        {"dddd", "%A"}, {"MMMM", "%B"}, {"yyyy", "%Y"}, {"ddd", "%a"}, {"MMM", "%b"}, {"dd", "%d"},
        {"MM", "%m"},   {"yy", "%y"},   {"''", "'"},    {"hh", "%I"},  {"HH", "%H"},  {"mm", "%M"},
        {"ss", "%S"},   {"tt", "%p"},   {"h", "%#I"},   {"H", "%#H"},  {"m", "%#M"},  {"s", "%#S"},
        {"t", "%p"},    {"d", "%#d"},   {"M", "%#m"},   {"y", "%#y"},
    };
    // Only the first 198 characters of the picture are converted.
    const std::string text = picture.substr(0, 198);
    std::string out;
    bool literal = false;
    for (std::size_t i = 0; i < text.size();) {
        // Inside quotes each character is copied until the next quote; outside them the pair "''"
        // is matched by the table and gives a single quote.
        if (literal) {
            if (text[i] == '\'')
                literal = false;
            else
                out += text[i];
            ++i;
            continue;
        }
        bool matched = false;
        for (const auto& entry : table) {
            const std::string_view p = entry.picture;
            if (text.compare(i, p.size(), p) == 0) {
                out += entry.format;
                i += p.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // A character not in the table is copied, and a lone quote starts a literal run.
        if (text[i] == '\'')
            literal = true;
        else
            out += text[i];
        ++i;
    }
    return out;
}

std::string COleDateTimeEx::GetMonthName(int month) {
    // Day 1 of the month in 2000 is formatted only for its month name.
    return COleDateTime(2000, month, 1, 0, 0, 0).Format("%B");
}

std::string COleDateTimeEx::GetDayName(int weekday) {
    if (weekday < 1 || weekday > 7)
        return {};
    // 1 January 2000 is stepped forward at most six days until the weekday matches.
    COleDateTime day(2000, 1, 1, 0, 0, 0);
    while (day.GetDayOfWeek() != weekday)
        day += COleDateTimeSpan(1.0);
    return day.Format("%A");
}
