/*
 * Extends COleDateTime with a forgiving parser and the text helpers it relies on. ParseDateTime
 * rewrites dotted or spaced am/pm marks and tries the standard parser. Only when that fails, or
 * yields a bare time where a date was asked for, does it hand a trimmed, upper-cased,
 * blank-collapsed and abbreviation-expanded copy to DatePhraseParser. The object itself is passed
 * to the phrase parser, and CopyFrom copies the hour mode and pm threshold along with the value
 * while SetValue copies the value alone.
 */
#include "scheduler/OleDateTimeEx.h"

#include "common/CivilDate.h"
#include "scheduler/DatePhraseParser.h"

#include <algorithm>
#include <cctype>
#include <climits>

COleDateTimeEx::COleDateTimeEx(const COleDateTimeEx& other) : COleDateTime(other) {}

COleDateTimeEx::COleDateTimeEx(const COleDateTime& value) : COleDateTime(value) {}

COleDateTimeEx::~COleDateTimeEx() = default;

// Ignores both arguments and accepts every case.
BOOL COleDateTimeEx::ReservedDayRule(int, int) {
    return TRUE;
}

void COleDateTimeEx::SetValue(const COleDateTime& value) {
    COleDateTime::operator=(value);
}

void COleDateTimeEx::CopyFrom(const COleDateTimeEx& other) {
    COleDateTime::operator=(other);
    m_nHourMode = other.m_nHourMode;
    m_nPmThreshold = other.m_nPmThreshold;
}

// Kind 0 matches any day, 1 weekdays, 2 weekend days, and 3 to 9 one day of the week by
// GetDayOfWeek's numbering, where 1 is Sunday; kind 3 thus matches Sundays and 9 Saturdays, and
// any other kind matches nothing.
BOOL COleDateTimeEx::IsDayOfKind(int kind) const {
    switch (kind) {
    case 0:
        return TRUE;
    case 1:
        return IsWeekday();
    case 2:
        return IsWeekendDay();
    default:
        return kind >= 3 && kind <= 9 && GetDayOfWeek() == kind - 2;
    }
}

// Hours outside 1 to 11 are ignored and the previous threshold kept.
void COleDateTimeEx::SetPmThreshold(int hour) {
    if (hour >= 1 && hour <= 11)
        m_nPmThreshold = hour;
}

// Modes outside 0 to 3 leave the current mode unchanged.
void COleDateTimeEx::SetHourMode(int mode) {
    if (mode >= 0 && mode <= 3)
        m_nHourMode = mode;
}

BOOL COleDateTimeEx::IsLeapYear(int year) const {
    return dates::Internal::IsLeap(year);
}

int COleDateTimeEx::DaysInMonth(int month, int year) {
    return dates::Internal::DaysInMonth(month, year);
}

BOOL COleDateTimeEx::ParseDateTime(const char* text, DWORD flags, LCID locale) {
    BOOL result = TRUE;
    COleDateTime working;
    // A null text parses as empty; am/pm marks are rewritten only when a time may be part of the
    // input.
    std::string copy = text ? text : "";
    if (flags == 0 || flags == VAR_TIMEVALUEONLY)
        copy = NormalizeAmPm(copy);
    working.ParseDateTime(copy.c_str(), flags, locale);
    // A time alone where a date was asked for goes to the date phrases as well.
    if (working.GetStatus() != valid || (flags == VAR_DATEVALUEONLY && IsZeroDate(working))) {
        // The fallback text is upper-cased, which the exact-case abbreviation lookup depends on.
        const std::string prepared = ExpandAbbreviations(CollapseBlanks(TrimText(copy, true)));
        if (flags == VAR_DATEVALUEONLY)
            result = ParseRelativeDate(prepared, working);
        else if (flags == VAR_TIMEVALUEONLY)
            result = ParseTimePhrase(prepared, working);
        else
            result = ParseDateOrTimePhrase(prepared, working);
    }
    if (!result) {
        SetStatus(invalid);
        return FALSE;
    }
    SetValue(working);
    return TRUE;
}

BOOL COleDateTimeEx::ParseRelativeDate(const std::string& text, COleDateTime& out) const {
    return DatePhraseParser().ParseRelativeDate(*this, text, out);
}

BOOL COleDateTimeEx::ParseTimePhrase(const std::string& text, COleDateTime& out) const {
    return DatePhraseParser().ParseTimePhrase(*this, text, out);
}

BOOL COleDateTimeEx::ParseDateOrTimePhrase(const std::string& text, COleDateTime& out) const {
    // The time phrase is tried only when no relative date is read; both write into the same out.
    return ParseRelativeDate(text, out) || ParseTimePhrase(text, out);
}

// Text helpers.

namespace {

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string TrimRight(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string COleDateTimeEx::TrimText(const std::string& text, bool upper) {
    std::size_t begin = 0;
    while (begin < text.size() && IsSpace(text[begin]))
        ++begin;
    std::string trimmed = TrimRight(text.substr(begin));
    return upper ? Upper(trimmed) : trimmed;
}

// Trailing blanks and letter case are ignored but leading blanks are not, so 'am ' equals 'AM'
// while ' AM' does not.
bool COleDateTimeEx::EqualsNoCase(const std::string& a, const std::string& b) {
    return Upper(TrimRight(a)) == Upper(TrimRight(b));
}

// A text shorter than the prefix is compared whole, so 'NEX' does not start with 'NEXT'.
bool COleDateTimeEx::StartsWith(const std::string& text, const std::string& prefix) {
    return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool COleDateTimeEx::EndsWith(const std::string& text, const std::string& suffix) {
    return EqualsNoCase(text.size() > suffix.size() ? text.substr(text.size() - suffix.size()) : text,
                        suffix);
}

// Any mix of digits and '-' passes, so '12' and '-3' do, while '+3' and the empty text do not.
bool COleDateTimeEx::IsNumberText(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-')
            return false;
    return true;
}

// Only a space separates words here; text with no space has no first word and gives false.
bool COleDateTimeEx::FirstWordIsNumber(const std::string& text) {
    const std::size_t blank = text.find(' ');
    return blank != std::string::npos && IsNumberText(TrimText(text.substr(0, blank), false));
}

bool COleDateTimeEx::LastWordIsNumber(const std::string& text) {
    const std::size_t blank = text.rfind(' ');
    return blank != std::string::npos && IsNumberText(TrimText(text.substr(blank + 1), false));
}

// Reads the text before the first space, skipping leading blanks and an optional sign and stopping
// at the first non-digit; with no space the result is 0.
int COleDateTimeEx::LeadingNumber(const std::string& text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return 0;
    // atoi, saturating instead of overflowing.
    std::size_t i = 0;
    while (i < blank && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < blank && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < blank && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL + INT_MAX);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Only the date part is checked, so any time on 30 December 1899, the zero date of COleDateTime,
// counts; a parsed time alone lands there.
bool COleDateTimeEx::IsZeroDate(const COleDateTime& value) {
    return value.GetYear() == 1899 && value.GetMonth() == 12 && value.GetDay() == 30;
}

// The first mark in table order whose first occurrence is not at the very start is rewritten, as a
// spaced AM for the first five entries and PM for the rest; for '3:30 p.m. today', 'P.M.' is found
// at 5 and the result is '3:30 PM TODAY'. A rewritten text comes back upper-cased, an untouched
// one as given.
std::string COleDateTimeEx::NormalizeAmPm(const std::string& text) {
    static const char* const marks[10] = {"A.M.", "A M.", "A.M", "A M", "AM.",
                                          "P.M.", "P M.", "P.M", "P M", "PM."};
    const std::string upper = Upper(text);
    for (int i = 0; i < 10; ++i) {
        const std::string mark = marks[i];
        const std::size_t at = upper.find(mark);
        if (at == std::string::npos || at == 0)
            continue;
        const std::string before = TrimRight(upper.substr(0, at));
        std::string after = upper.substr(at + mark.size());
        std::size_t skip = 0;
        while (skip < after.size() && IsSpace(after[skip]))
            ++skip;
        return before + (i < 5 ? " AM " : " PM ") + after.substr(skip);
    }
    return text;
}

std::string COleDateTimeEx::CollapseBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' '))
            out += c;
    return out;
}

// Each maximal run of letters and digits is looked up whole and case-sensitively, so 'TM' becomes
// 'TOMORROW' while 'TMX' and 'tm' stay; other characters are copied, and expansions are not looked
// up again.
std::string COleDateTimeEx::ExpandAbbreviations(const std::string& text) {
    const auto& table = Abbreviations();
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string word = text.substr(i, end - i);
        const auto found = table.find(word);
        out += found != table.end() ? found->second : word;
        i = end;
    }
    return out;
}

const std::map<std::string, std::string>& COleDateTimeEx::Abbreviations() {
    // Built once, on first use (safely, whichever thread comes first), and only read afterwards.
    static const std::map<std::string, std::string> table = {
        {"T", "TODAY"},
        {"N", "NOW"},
        {"Y", "YESTERDAY"},
        {"TM", "TOMORROW"},
        {"NW", "NEXT WEEK"},
        {"NM", "NEXT MONTH"},
        {"N1", "NEXT SUNDAY"},
        {"N2", "NEXT MONDAY"},
        {"N3", "NEXT TUESDAY"},
        {"N4", "NEXT WEDNESDAY"},
        {"N5", "NEXT THURSDAY"},
        {"N6", "NEXT FRIDAY"},
        {"N7", "NEXT SATURDAY"},
        {"LW", "LAST WEEK"},
        {"LM", "LAST MONTH"},
        {"L1", "LAST SUNDAY"},
        {"L2", "LAST MONDAY"},
        {"L3", "LAST TUESDAY"},
        {"L4", "LAST WEDNESDAY"},
        {"L5", "LAST THURSDAY"},
        {"L6", "LAST FRIDAY"},
        {"L7", "LAST SATURDAY"},
        {"DY", "DAY BEFORE YESTERDAY"},
        {"DT", "DAY AFTER TOMORROW"},
        {"X", "CHRISTMAS"},
        {"XE", "CHRISTMAS EVE"},
        {"E", "EASTER"},
        {"GF", "GOOD FRIDAY"},
        {"AW", "ASH WEDNESDAY"},
        {"H", "HALLOWEEN"},
        {"NY", "NEW YEARS"},
        {"NYE", "NEW YEARS EVE"},
        {"J4", "JULY 4TH"},
        {"MD", "MEMORIAL DAY"},
        {"LD", "LABOR DAY"},
        {"VD", "VETERANS DAY"},
        {"CD", "COLUMBUS DAY"},
        {"TH", "THANKSGIVING"},
        {"PD", "PRESIDENTS DAY"},
    };
    return table;
}
