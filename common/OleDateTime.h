#pragma once
// The date value of the scheduler: days since 30 December 1899 00:00 as a double (the fraction is
// the time of day) with a status. Valid values lie between 1 January 100 and 31 December 9999.
// Values compare and step in whole seconds; a value that is not valid reads its parts as -1.

#include "platform/WinTypes.h"
#include "common/OleDateTimeSpan.h"

#include <string>

using DATE = double;
using LCID = DWORD;

// The user's regional settings (the only locale the date parser knows).
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
// Parser flags: read only the time (the date part becomes 0), or only the date (00:00).
inline constexpr DWORD VAR_TIMEVALUEONLY = 1;
inline constexpr DWORD VAR_DATEVALUEONLY = 2;

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    // Invalid when the value lies outside the calendar.
    explicit COleDateTime(DATE value);
    // Invalid when any part is out of its range (year 100 to 9999, hour 0 to 23 ...).
    COleDateTime(int year, int month, int day, int hour, int minute, int second);

    // The local date and time to the second, from the installed clock (Clock.h).
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    explicit operator DATE() const { return m_dt; }

    // Set the value and make it valid; out-of-range parts make it invalid. 0 on success, else 1.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    // 1 Sunday to 7 Saturday.
    int GetDayOfWeek() const;
    // 1 to 366.
    int GetDayOfYear() const;

    // Reads a date and/or time written in the forms of the user's regional settings. flags:
    // 0 date and time, VAR_TIMEVALUEONLY, VAR_DATEVALUEONLY. On failure the status becomes
    // invalid and the value stays as it was.
    bool ParseDateTime(const char* text, DWORD flags = 0, LCID locale = LOCALE_USER_DEFAULT);

    // strftime-style formatting where "%#d" drops leading zeros. Format names months, weekdays
    // and AM/PM in the user's language (for display); FormatInvariant in the C locale (for text
    // that is stored and compared later). An invalid value gives "Invalid DateTime", a null "".
    std::string Format(const char* format) const;
    std::string FormatInvariant(const char* format) const;

    // Equal when both statuses are equal and, for valid values, the values are the same second.
    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const { return Seconds() < other.Seconds(); }
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const { return !(other < *this); }
    bool operator>=(const COleDateTime& other) const { return !(*this < other); }

    // Date arithmetic; a result outside the calendar, or an operand that is not valid, is invalid.
    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    COleDateTimeSpan operator-(const COleDateTime& other) const;

private:
    long long Seconds() const;
    std::string FormatWith(const char* format, bool invariant) const;

    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;
};
