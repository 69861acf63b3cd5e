#pragma once
// The calendar date value of the scheduler: a COleDateTime that also reads free text (the date
// parser first, then the phrase grammars of DatePhraseParser.h), answers calendar questions
// (weekday, weekend, month, day kinds) and finds days by rule. Day kinds: 0 any day, 1 weekday
// (Monday to Friday), 2 weekend day, 3 to 9 Sunday to Saturday; weekdays 1 Sunday to 7 Saturday.

#include "common/OleDateTime.h"

#include <map>
#include <string>

class COleDateTimeEx : public COleDateTime {
public:
    // 0.0 (30 December 1899 00:00), valid.
    COleDateTimeEx() = default;
    // Copies the value and status only: the hour mode and PM threshold start at their defaults
    // (CopyFrom and assignment copy them too).
    COleDateTimeEx(const COleDateTimeEx& other);
    explicit COleDateTimeEx(const COleDateTime& value);
    COleDateTimeEx& operator=(const COleDateTimeEx& other) = default;
    virtual ~COleDateTimeEx();

    // ordinal 0 to 3: the first to fourth day of the kind in the month; 4: the last. Another
    // ordinal changes nothing. TRUE in every case; a day not found leaves the value unchanged.
    virtual BOOL SetToOrdinalDayOfKind(int month, int year, int ordinal, int kind);
    virtual BOOL SetToLastDayOfKind(int month, int year, int kind);
    // The n-th day of the kind counted from the 1st of the month (at 00:00).
    virtual BOOL SetToNthDayOfKind(int month, int year, int n, int kind);
    // No effect; kept for the rule hook of the recurrence patterns.
    virtual BOOL ReservedDayRule(int, int);
    // Takes value and status.
    virtual void SetValue(const COleDateTime& value);
    // Takes value, status, hour mode and PM threshold.
    virtual void CopyFrom(const COleDateTimeEx& other);
    virtual BOOL IsDayOfKind(int kind) const;

    // Reads text with the date parser (flags 0 date and time, VAR_TIMEVALUEONLY,
    // VAR_DATEVALUEONLY), else with the phrase grammars. TRUE: this object takes the result's
    // value and status (which may be invalid, for a phrase that names no real date). FALSE: the
    // status becomes invalid and the value stays.
    virtual BOOL ParseDateTime(const char* text, DWORD flags = 0, LCID locale = LOCALE_USER_DEFAULT);

    // How a bare hour without AM or PM is read by the time phrases: 0 h+12 below 7; 1 h+12 when
    // below 12 and below the current hour; 2 h+12 when below 12 and below the PM threshold; 3 as is.
    virtual int GetPmThreshold() const { return m_nPmThreshold; }
    // 1 to 11; other values are ignored.
    virtual void SetPmThreshold(int hour);
    virtual int GetHourMode() const { return m_nHourMode; }
    // 0 to 3; other values are ignored.
    virtual void SetHourMode(int mode);

    // Calendar predicates; a value that is not valid is none of these except a weekday.
    virtual BOOL IsWeekendDay() const { return IsSaturday() || IsSunday(); }
    virtual BOOL IsWeekday() const { return !IsWeekendDay(); }
    virtual BOOL IsSunday() const { return GetDayOfWeek() == 1; }
    virtual BOOL IsMonday() const { return GetDayOfWeek() == 2; }
    virtual BOOL IsTuesday() const { return GetDayOfWeek() == 3; }
    virtual BOOL IsWednesday() const { return GetDayOfWeek() == 4; }
    virtual BOOL IsThursday() const { return GetDayOfWeek() == 5; }
    virtual BOOL IsFriday() const { return GetDayOfWeek() == 6; }
    virtual BOOL IsSaturday() const { return GetDayOfWeek() == 7; }
    virtual BOOL IsJanuary() const { return GetMonth() == 1; }
    virtual BOOL IsFebruary() const { return GetMonth() == 2; }
    virtual BOOL IsMarch() const { return GetMonth() == 3; }
    virtual BOOL IsApril() const { return GetMonth() == 4; }
    virtual BOOL IsMay() const { return GetMonth() == 5; }
    virtual BOOL IsJune() const { return GetMonth() == 6; }
    virtual BOOL IsJuly() const { return GetMonth() == 7; }
    virtual BOOL IsAugust() const { return GetMonth() == 8; }
    virtual BOOL IsSeptember() const { return GetMonth() == 9; }
    virtual BOOL IsOctober() const { return GetMonth() == 10; }
    virtual BOOL IsNovember() const { return GetMonth() == 11; }
    virtual BOOL IsDecember() const { return GetMonth() == 12; }
    virtual BOOL IsInLeapYear() const { return IsLeapYear(GetYear()); }
    virtual BOOL IsLeapYear(int year) const;
    virtual BOOL IsValid() const { return GetStatus() == valid; }

    // The phrase grammars, on prepared text (see DatePhraseParser.h).
    BOOL ParseRelativeDate(const std::string& text, COleDateTime& out) const;
    BOOL ParseTimePhrase(const std::string& text, COleDateTime& out) const;
    // A date phrase, else a time phrase.
    BOOL ParseDateOrTimePhrase(const std::string& text, COleDateTime& out) const;

    // Calendar searches (now is COleDateTime::GetCurrentTime()).
    // The n-th (1 to 5) weekday of the month in the current year, or in the next year once that
    // day has begun; invalid when the month has fewer than n such weekdays.
    static COleDateTime UpcomingNthWeekdayInMonth(int n, int weekday, int month);
    // The n-th weekday before (after) today within 200 days, at the current time of day; FALSE
    // and out unchanged when there is none.
    static BOOL NthWeekdayBefore(int n, int weekday, COleDateTime& out);
    static BOOL NthWeekdayAfter(int n, int weekday, COleDateTime& out);
    // The start's day stepped by whole months, at 00:00. A day the reached month lacks becomes
    // that month's last day (31 January plus one month is the last day of February).
    static COleDateTime MonthsBefore(int count, const COleDateTime& start);
    static COleDateTime MonthsAfter(int count, const COleDateTime& start);
    // 1 to 12 for an English month name or its usual abbreviation, else 0.
    static int MonthFromName(const std::string& word);

    // US holidays by name, in any letter case ("christmas", "x-mas", "4th of July", "memorial day").
    // TRUE with out the holiday's date in that year (00:00); FALSE for another name or a year
    // outside 100 to 9999, out then holding now.
    static BOOL GetHolidayInYear(COleDateTime& out, const std::string& name, int year);
    // A holiday named alone: the date its own rule gives from now (00:00). Christmas, Christmas
    // Eve, New Year's Eve and Halloween stay in this year; New Year's is next year's; the others
    // move to next year once their day has begun. FALSE for another name, or when the weekday
    // holidays find no such day.
    static BOOL GetBareHolidayDate(const std::string& name, COleDateTime& out);
    // This object becomes the n-th weekday (1 Sunday to 7 Saturday) of the month in the year, at
    // 00:00; a month with fewer such weekdays leaves it unchanged. Returns TRUE.
    BOOL NthWeekdayOfMonth(int n, int weekday, int month, int year);
    // Easter Sunday of the Gregorian year: month 3 or 4 and the day.
    static void GetEasterDate(int year, int& month, int& day);

    // Date formats and names of the user's regional settings.
    // The short and long date pictures turned into format strings; "%m/%d/%Y" and "%A %B %d, %Y"
    // when the settings have none.
    static std::string GetShortDateFormat();
    static std::string GetLongDateFormat();
    // A date picture ("M/d/yyyy") as a format string ("%#m/%#d/%Y").
    static std::string ConvertDateFormat(const std::string& picture);
    // Names in the user's language; "" for a weekday outside 1 to 7.
    static std::string GetMonthName(int month);
    static std::string GetDayName(int weekday);

    // Text helpers of the phrase grammars. A blank is the space character only.
    static std::string TrimText(const std::string& text, bool upper);
    // Equal ignoring case and trailing white space.
    static bool EqualsNoCase(const std::string& a, const std::string& b);
    static bool StartsWith(const std::string& text, const std::string& prefix);
    static bool EndsWith(const std::string& text, const std::string& suffix);
    // At least one character, each a digit or "-".
    static bool IsNumberText(const std::string& text);
    static bool FirstWordIsNumber(const std::string& text);
    static bool LastWordIsNumber(const std::string& text);
    // atoi of the text before the first blank; 0 without a blank.
    static int LeadingNumber(const std::string& text);
    // 30 December 1899, whatever the time.
    static bool IsZeroDate(const COleDateTime& value);
    // "10 A.M." -> "10 AM ": written-out AM and PM marks in the forms the date parser reads.
    static std::string NormalizeAmPm(const std::string& text);
    static std::string CollapseBlanks(const std::string& text);
    // Replaces the words of the abbreviation table ("T+3" -> "TODAY+3").
    static std::string ExpandAbbreviations(const std::string& text);
    static const std::map<std::string, std::string>& Abbreviations();
    // 0 for a month outside 1 to 12.
    static int DaysInMonth(int month, int year);

private:
    int m_nHourMode = 0;
    int m_nPmThreshold = 7;
};
