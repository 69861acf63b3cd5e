#pragma once
// RecurrenceRule: the plain value of a recurrence pattern (scheduler/FPSRecurringDates.h describes
// its fields' meanings): the rule, its range, the added and removed dates and the time intervals of
// a covered day. Generation, the time test and the stored record work on this value; the pattern
// class is its accessors.

#include "scheduler/OleDateTimeEx.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

struct RecurrenceRule {
    short type = 0; // 0 daily, 1 weekly, 2 monthly, 3 yearly
    std::vector<COleDateTime> intervalStarts;
    std::vector<COleDateTime> intervalEnds;
    short rangeKind = 0; // 0 no end date, 1 ends after the occurrences, 2 ends by the end date
    std::string startDate;
    std::string endDate;
    int occurrences = 10;
    short dailyKind = 0; // 0 every N days, 1 every weekday
    int everyNDays = 1;
    int everyNWeeks = 1;
    int weekdays[7] = {0, 0, 0, 0, 0, 0, 0}; // Sunday first; 1 covered
    short monthlyKind = 0;                   // 0 day N, 1 the ordinal day of a kind, 2 that moved by K days
    int monthlyDay = 1;
    int everyNMonths = 1;
    int monthlyOrdinal = 0;
    int monthlyDayKind = 0;
    int everyNMonthsNth = 1;
    int offsetOrdinal = 0;
    int offsetDayKind = 0;
    int everyNMonthsOffset = 1;
    int offsetDirection = 0; // 0 plus, any other value minus
    int offsetDays = 1;
    short yearlyKind = 0; // 0 a month and day, 1 the ordinal day of a kind in a month
    int yearlyMonth = 1;
    int yearlyDay = 1;
    int yearlyOrdinal = 0;
    int yearlyDayKind = 0;
    int yearlyNthMonth = 1;
    int enabled = 0;
    std::vector<std::string> addedDates;   // "%B %d %Y" in the C locale
    std::vector<std::string> removedDates; // the same
};

// Forms of the stored record: the first leaves out the five fields of the monthly rule with day
// offsets, which then read back as their defaults.
inline constexpr UINT kRecurrenceSchemaWithoutOffsets = 1;
inline constexpr UINT kRecurrenceSchemaWithOffsets = 2;

// Writes or reads the rule's record in the archive's schema (CFPSRecurringDates::Serialize).
void SerializeRecurrenceRule(CArchive& ar, RecurrenceRule& rule);

// The pattern's generation and time test (CFPSRecurringDates' functions of the same names).
BOOL GenerateRecurrenceDates(const RecurrenceRule& rule, std::vector<COleDateTime>& list, short rangeKind,
                             int count, const COleDateTime& endDate);
BOOL GenerateRecurrenceDatesInRange(const RecurrenceRule& rule, std::vector<COleDateTime>& list);
BOOL IsDateTimeInRecurrence(const RecurrenceRule& rule, const COleDateTime& value);
BOOL NextRecurrenceChange(const RecurrenceRule& rule, const COleDateTime& value, std::int64_t& seconds);

// The text an added or removed date is kept as.
std::string RecurrenceDateText(const COleDateTime& date);
