/*
 * Implements the scheduler's date value on whole seconds. Each query converts m_dt with
 * DateToSeconds, checks SecondsInCalendar, splits the count into a day number and a second of that
 * day through PartsOf, and reads calendar fields from CivilFromDay. Setting goes the other way,
 * from DayFromCivil to seconds to SecondsToDate. Parsing and formatting hand off to
 * ParseSystemDate and FormatDateFields, comparison and arithmetic work on second counts, and
 * failures are kept in m_status rather than thrown.
 */
#include "common/OleDateTime.h"

#include "common/CivilDate.h"
#include "common/DateFormatter.h"
#include "common/SystemDateParser.h"

#include <limits>

using namespace dates::Internal;

namespace {

// second stays within one day because day comes from floor division.
struct Parts {
    std::int64_t day = 0;
    int second = 0; // of the day
    Civil civil;
};

bool PartsOf(COleDateTime::DateTimeStatus status, DATE value, Parts& parts) {
    std::int64_t seconds = 0;
    if (status != COleDateTime::valid || !DateToSeconds(value, seconds) || !SecondsInCalendar(seconds))
        return false;
    // Floor, not truncation: one second before day zero gives day -1 and the last second of that
    // day, not day 0 with a negative second.
    parts.day = FloorDiv(seconds, kSecondsPerDay);
    parts.second = static_cast<int>(seconds - parts.day * kSecondsPerDay);
    parts.civil = CivilFromDay(parts.day);
    return true;
}

} // namespace

// m_status starts valid from its initialiser and can only be lowered here; the value is kept even
// when it is invalid.
COleDateTime::COleDateTime(DATE value) : m_dt(value) {
    std::int64_t seconds = 0;
    if (!DateToSeconds(value, seconds) || !SecondsInCalendar(seconds))
        m_status = invalid;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (!IsValidCivil(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59) {
        // On bad input only the status changes; m_dt keeps its previous value.
        m_status = invalid;
        return 1;
    }
    // Example: 13:05:07 adds 13 x 3600 + 5 x 60 + 7 = 47107 seconds to the start of the day.
    m_dt =
        SecondsToDate(DayFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second);
    m_status = valid;
    return 0;
}

int COleDateTime::GetYear() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? p.civil.year : -1;
}

int COleDateTime::GetMonth() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? p.civil.month : -1;
}

int COleDateTime::GetDay() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? p.civil.day : -1;
}

int COleDateTime::GetHour() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? p.second / 3600 : -1;
}

// From 47107 seconds of the day: 47107 % 3600 is 307, giving minute 5, and 47107 % 60 gives second
// 7.
int COleDateTime::GetMinute() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? p.second % 3600 / 60 : -1;
}

int COleDateTime::GetSecond() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? p.second % 60 : -1;
}

int COleDateTime::GetDayOfWeek() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? WeekdayOfDay(p.day) : -1;
}

// For 1 February the day minus that of 1 January is 31, and adding 1 gives 32.
int COleDateTime::GetDayOfYear() const {
    Parts p;
    return PartsOf(m_status, m_dt, p) ? static_cast<int>(p.day - DayFromCivil(p.civil.year, 1, 1)) + 1 : -1;
}

bool COleDateTime::ParseDateTime(const char* text, DWORD flags, LCID locale) {
    DATE value = 0.0;
    // A null text is passed on as the empty string; m_dt is written only after the parser
    // succeeds.
    if (!ParseSystemDate(text ? text : "", flags, locale, value)) {
        m_status = invalid;
        return false;
    }
    m_dt = value;
    m_status = valid;
    return true;
}

std::string COleDateTime::Format(const char* format) const {
    return FormatWith(format, false);
}

std::string COleDateTime::FormatInvariant(const char* format) const {
    return FormatWith(format, true);
}

std::string COleDateTime::FormatWith(const char* format, bool invariant) const {
    // Null is checked first and gives ""; any other status, or a valid status holding a value
    // outside the calendar, gives the invalid text.
    if (m_status == null)
        return {};
    Parts p;
    if (!PartsOf(m_status, m_dt, p))
        return "Invalid DateTime";
    DateFields f;
    f.year = p.civil.year;
    f.month = p.civil.month;
    f.day = p.civil.day;
    f.hour = p.second / 3600;
    f.minute = p.second % 3600 / 60;
    f.second = p.second % 60;
    f.weekday = WeekdayOfDay(p.day);
    f.yearDay = static_cast<int>(p.day - DayFromCivil(f.year, 1, 1)) + 1;
    return FormatDateFields(f, format ? format : "", invariant);
}

long long COleDateTime::Seconds() const {
    std::int64_t seconds = 0;
    if (DateToSeconds(m_dt, seconds))
        return seconds;
    // Far outside the calendar (or not a number): order it before or after every real date.
    return m_dt > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

bool COleDateTime::operator==(const COleDateTime& other) const {
    // Different statuses are never equal; two invalid or two null values are equal whatever they
    // hold.
    if (m_status != other.m_status)
        return false;
    return m_status != valid || Seconds() == other.Seconds();
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const {
    // The default-constructed result is valid; only m_dt is filled in on success.
    COleDateTime result;
    std::int64_t seconds = 0;
    if (m_status != valid || span.GetStatus() != COleDateTimeSpan::valid || !DateToSeconds(m_dt, seconds)) {
        result.m_status = invalid;
        return result;
    }
    // The sum is taken in whole seconds and then checked, so a span that carries past 31 December
    // 9999 gives an invalid result.
    seconds += span.GetTotalSeconds();
    if (!SecondsInCalendar(seconds)) {
        result.m_status = invalid;
        return result;
    }
    result.m_dt = SecondsToDate(seconds);
    return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const {
    // Negates the span and reuses operator+, so both directions share the same checks.
    return *this + (-span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const {
    std::int64_t a = 0, b = 0;
    if (m_status != valid || other.m_status != valid || !DateToSeconds(m_dt, a) ||
        !DateToSeconds(other.m_dt, b)) {
        COleDateTimeSpan span;
        span.SetStatus(COleDateTimeSpan::invalid);
        return span;
    }
    // Converts the difference in seconds back to days: two values a day and a half apart give a
    // span of 1.5.
    return COleDateTimeSpan(static_cast<double>(a - b) / kSecondsPerDay);
}
