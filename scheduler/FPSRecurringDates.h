#pragma once
// The recurrence pattern behind every schedule (its fields a plain RecurrenceRule value,
// scheduler/RecurrenceRule.h, which generation and the stored record work on): a daily, weekly, monthly or
// yearly rule from a start date, single dates added to or removed from what the rule yields, and the time
// intervals within a covered day. Ordinals: 0 first to 3 fourth, 4 last. Day kinds as in OleDateTimeEx.h.
//
// The added and removed dates are kept as "%B %d %Y" text in the C locale ("March 05 2009"), so
// they keep matching whatever language the user interface runs in.

#include "scheduler/OleDateTimeEx.h"
#include "scheduler/RecurrenceRule.h"

#include <string>
#include <vector>

class CFPSRecurringDates {
public:
    // Forms of the stored record (the archive's schema): the first leaves out the five fields of
    // the monthly rule with day offsets, which then read back as their defaults.
    static constexpr UINT kSchemaWithoutOffsets = kRecurrenceSchemaWithoutOffsets;
    static constexpr UINT kSchemaWithOffsets = kRecurrenceSchemaWithOffsets;

    using DateList = std::vector<COleDateTime>;
    // A place in the added or removed dates: 0 is past the end.
    using POSITION = std::size_t;

    // Starts today (in the short date format) and ends 14 days later; weekly on today's weekday,
    // yearly in the current month; not enabled.
    CFPSRecurringDates();
    virtual ~CFPSRecurringDates();
    CFPSRecurringDates(const CFPSRecurringDates&) = delete;
    CFPSRecurringDates& operator=(const CFPSRecurringDates&) = delete;

    // Makes this pattern a copy of the other; the enabled value is set last, through SetEnabled.
    void CopyFrom(const CFPSRecurringDates& other);

    // Writes or reads the pattern's record in the archive's schema. Loading appends the intervals
    // and the added and removed dates read to those already there and replaces every other field;
    // the enabled value is taken as read, not through SetEnabled. Damaged input throws
    // CArchiveException.
    virtual void Serialize(CArchive& ar);

    // Generation of the covered days (00:00 each, carrying the start's time of day when it has
    // one), then every added date. rangeKind 1: until the list holds count dates; 2: up to
    // endDate; 0: the first day only. FALSE when the start date does not read as a valid date or
    // a sub-kind is out of its values. A rule that can never reach its count stops at the end of
    // the calendar or as soon as it can yield nothing more.
    BOOL GenerateDates(DateList& list, short rangeKind, int count, const COleDateTime& endDate) const;
    BOOL GenerateDatesCount(DateList& list, int count) const;
    BOOL GenerateDatesUntil(DateList& list, const COleDateTime& endDate) const;
    // With the pattern's own range ("No end date" counts as 31 occurrences); FALSE without
    // touching the list when an "Ends by:" date does not read.
    BOOL GenerateDatesInRange(DateList& list) const;
    // Whether the moment lies on a covered day (the rule from its start without end, plus the
    // added dates) within one of the intervals, both ends included. The range and the enabled
    // value play no part.
    virtual BOOL IsDateTimeInPattern(const COleDateTime& value) const;
    // The earliest moment after the value, in whole seconds of the date scale (DateToSeconds), at
    // which IsDateTimeInPattern may answer otherwise: the next edge of an interval within the
    // value's day, else the next midnight. FALSE for a value outside the calendar.
    BOOL NextPossibleChange(const COleDateTime& value, std::int64_t& seconds) const;

    BOOL IsPatternValid() const { return TRUE; }
    // An entry equal to the date (equal status; the same second when valid).
    static BOOL IsDateInList(const DateList& list, const COleDateTime& date);
    static void FreeDateList(DateList& list) { list.clear(); }
    BOOL IsRemovedDate(const COleDateTime& date) const;

    // 0 daily, 1 weekly, 2 monthly, 3 yearly.
    short GetType() const { return m_rule.type; }
    void SetType(short type) { m_rule.type = type; }
    BOOL IsDaily() const { return m_rule.type == 0; }
    BOOL IsWeekly() const { return m_rule.type == 1; }
    BOOL IsMonthly() const { return m_rule.type == 2; }
    BOOL IsYearly() const { return m_rule.type == 3; }
    void SetDaily() { m_rule.type = 0; }
    void SetWeekly() { m_rule.type = 1; }
    void SetMonthly() { m_rule.type = 2; }
    void SetYearly() { m_rule.type = 3; }

    // 0 "No end date", 1 "Ends after" the occurrences, 2 "Ends by:" the end date.
    short GetRangeKind() const { return m_rule.rangeKind; }
    void SetRangeKind(short kind) { m_rule.rangeKind = kind; }
    BOOL IsNoEndDate() const { return m_rule.rangeKind == 0; }
    BOOL IsEndAfter() const { return m_rule.rangeKind == 1; }
    BOOL IsEndBy() const { return m_rule.rangeKind == 2; }
    void SetNoEndDate() { m_rule.rangeKind = 0; }
    void SetEndAfter() { m_rule.rangeKind = 1; }
    void SetEndBy() { m_rule.rangeKind = 2; }

    const std::string& GetStartDate() const { return m_rule.startDate; }
    const std::string& GetEndDate() const { return m_rule.endDate; }
    int GetOccurrences() const { return m_rule.occurrences; }
    void SetStartDate(const std::string& text) { m_rule.startDate = text; }
    void SetEndDate(const std::string& text) { m_rule.endDate = text; }
    void SetOccurrences(int count) { m_rule.occurrences = count; }

    // 0 every N days, 1 every weekday.
    short GetDailyKind() const { return m_rule.dailyKind; }
    void SetDailyKind(short kind) { m_rule.dailyKind = kind; }
    BOOL IsEveryNDays() const { return m_rule.dailyKind == 0; }
    BOOL IsEveryWeekday() const { return m_rule.dailyKind == 1; }
    void SetEveryNDaysKind() { m_rule.dailyKind = 0; }
    void SetEveryWeekdayKind() { m_rule.dailyKind = 1; }
    int GetEveryNDays() const { return m_rule.everyNDays; }
    void SetEveryNDays(int n) { m_rule.everyNDays = n; }
    int GetEveryNWeeks() const { return m_rule.everyNWeeks; }
    void SetEveryNWeeks(int n) { m_rule.everyNWeeks = n; }

    // Weekly rule: 1 when the weekday is covered.
    int GetSunday() const { return m_rule.weekdays[0]; }
    int GetMonday() const { return m_rule.weekdays[1]; }
    int GetTuesday() const { return m_rule.weekdays[2]; }
    int GetWednesday() const { return m_rule.weekdays[3]; }
    int GetThursday() const { return m_rule.weekdays[4]; }
    int GetFriday() const { return m_rule.weekdays[5]; }
    int GetSaturday() const { return m_rule.weekdays[6]; }
    void SetSunday(int on) { m_rule.weekdays[0] = on; }
    void SetMonday(int on) { m_rule.weekdays[1] = on; }
    void SetTuesday(int on) { m_rule.weekdays[2] = on; }
    void SetWednesday(int on) { m_rule.weekdays[3] = on; }
    void SetThursday(int on) { m_rule.weekdays[4] = on; }
    void SetFriday(int on) { m_rule.weekdays[5] = on; }
    void SetSaturday(int on) { m_rule.weekdays[6] = on; }

    // 0 day N of every M months; 1 the ordinal day of a kind every M months; 2 that day moved by
    // plus or minus K days.
    short GetMonthlyKind() const { return m_rule.monthlyKind; }
    void SetMonthlyKind(short kind) { m_rule.monthlyKind = kind; }
    BOOL IsMonthlyDayN() const { return m_rule.monthlyKind == 0; }
    BOOL IsMonthlyNth() const { return m_rule.monthlyKind == 1; }
    void SetMonthlyDayNKind() { m_rule.monthlyKind = 0; }
    void SetMonthlyNthKind() { m_rule.monthlyKind = 1; }
    int GetMonthlyDay() const { return m_rule.monthlyDay; }
    void SetMonthlyDay(int day) { m_rule.monthlyDay = day; }
    int GetEveryNMonths() const { return m_rule.everyNMonths; }
    void SetEveryNMonths(int n) { m_rule.everyNMonths = n; }
    int GetEveryNMonthsNth() const { return m_rule.everyNMonthsNth; }
    void SetEveryNMonthsNth(int n) { m_rule.everyNMonthsNth = n; }
    int GetEveryNMonthsOffset() const { return m_rule.everyNMonthsOffset; }
    void SetEveryNMonthsOffset(int n) { m_rule.everyNMonthsOffset = n; }
    int GetMonthlyOrdinal() const { return m_rule.monthlyOrdinal; }
    void SetMonthlyOrdinal(int ordinal) { m_rule.monthlyOrdinal = ordinal; }
    int GetMonthlyDayKind() const { return m_rule.monthlyDayKind; }
    void SetMonthlyDayKind(int kind) { m_rule.monthlyDayKind = kind; }
    int GetOffsetOrdinal() const { return m_rule.offsetOrdinal; }
    void SetOffsetOrdinal(int ordinal) { m_rule.offsetOrdinal = ordinal; }
    int GetOffsetDayKind() const { return m_rule.offsetDayKind; }
    void SetOffsetDayKind(int kind) { m_rule.offsetDayKind = kind; }
    // 0 plus, any other value minus.
    int GetOffsetDirection() const { return m_rule.offsetDirection; }
    void SetOffsetDirection(int direction) { m_rule.offsetDirection = direction; }
    int GetOffsetDays() const { return m_rule.offsetDays; }
    void SetOffsetDays(int days) { m_rule.offsetDays = days; }

    // 0 every year on a month and day; 1 on the ordinal day of a kind in a month.
    short GetYearlyKind() const { return m_rule.yearlyKind; }
    void SetYearlyKind(short kind) { m_rule.yearlyKind = kind; }
    BOOL IsYearlyDate() const { return m_rule.yearlyKind == 0; }
    BOOL IsYearlyNth() const { return m_rule.yearlyKind == 1; }
    void SetYearlyDateKind() { m_rule.yearlyKind = 0; }
    void SetYearlyNthKind() { m_rule.yearlyKind = 1; }
    int GetYearlyMonth() const { return m_rule.yearlyMonth; }
    void SetYearlyMonth(int month) { m_rule.yearlyMonth = month; }
    int GetYearlyNthMonth() const { return m_rule.yearlyNthMonth; }
    void SetYearlyNthMonth(int month) { m_rule.yearlyNthMonth = month; }
    int GetYearlyDay() const { return m_rule.yearlyDay; }
    void SetYearlyDay(int day) { m_rule.yearlyDay = day; }
    int GetYearlyOrdinal() const { return m_rule.yearlyOrdinal; }
    void SetYearlyOrdinal(int ordinal) { m_rule.yearlyOrdinal = ordinal; }
    int GetYearlyDayKind() const { return m_rule.yearlyDayKind; }
    void SetYearlyDayKind(int kind) { m_rule.yearlyDayKind = kind; }

    // Removed ("black out") and added dates. Adding does not look for an equal entry; removing
    // takes out the first equal entry and ignores a date that is not there.
    void ClearRemovedDates() { m_rule.removedDates.clear(); }
    int GetRemovedDateCount() const { return static_cast<int>(m_rule.removedDates.size()); }
    POSITION GetFirstRemovedDatePosition() const { return m_rule.removedDates.empty() ? 0 : 1; }
    std::string GetNextRemovedDate(POSITION& position) const { return Next(m_rule.removedDates, position); }
    void RemoveRemovedDate(const COleDateTime& date);
    void AddRemovedDate(const COleDateTime& date);
    void ClearAddedDates() { m_rule.addedDates.clear(); }
    void RemoveAddedDate(const COleDateTime& date);
    void AddAddedDate(const COleDateTime& date);
    POSITION GetFirstAddedDatePosition() const { return m_rule.addedDates.empty() ? 0 : 1; }
    std::string GetNextAddedDate(POSITION& position) const { return Next(m_rule.addedDates, position); }

    // A schedule resets its reported state here when the value changes.
    virtual void SetEnabled(int enabled) { m_rule.enabled = enabled; }
    int IsEnabled() const { return m_rule.enabled; }

    // Time intervals of a covered day: only the start's time of day and the end's distance from
    // the start's date count, so an end on the next day reaches past midnight.
    int GetIntervalCount() const { return static_cast<int>(m_rule.intervalStarts.size()); }
    BOOL GetInterval(int index, COleDateTime& start, COleDateTime& end) const;
    void ClearIntervals();
    void AddInterval(const COleDateTime& start, const COleDateTime& end);

    // The text an added or removed date is kept as.
    static std::string ListDateText(const COleDateTime& date) { return RecurrenceDateText(date); }

    // The pattern's fields as one value.
    const RecurrenceRule& Rule() const { return m_rule; }

private:
    static std::string Next(const std::vector<std::string>& list, POSITION& position);

    RecurrenceRule m_rule;
};
