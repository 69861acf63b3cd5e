/*
 * Implements the recurrence pattern as the owner of one RecurrenceRule: generation, pattern tests,
 * change times and serialization hand m_rule to the rule's free functions, while this class sets
 * the defaults and edits the lists. Added and removed dates are stored as ListDateText strings, so
 * lookups and removals compare text, not date values. Interval starts and ends live in two
 * parallel vectors that grow and clear together, which GetInterval relies on.
 */
#include "scheduler/FPSRecurringDates.h"

#include <algorithm>
#include <cstdint>

CFPSRecurringDates::CFPSRecurringDates() {
    const COleDateTime now = COleDateTime::GetCurrentTime();
    // Stored text: the user's date order, month names in the C locale.
    const std::string format = COleDateTimeEx::GetShortDateFormat();
    m_rule.startDate = now.FormatInvariant(format.c_str());
    // The end date is 14 days on, written in the same short-date text as the start.
    m_rule.endDate = (now + COleDateTimeSpan(14.0)).FormatInvariant(format.c_str());
    const int weekday = now.GetDayOfWeek();
    // Only a weekday in 1..7 (1 Sunday) is marked, at index weekday - 1.
    if (weekday >= 1 && weekday <= 7)
        m_rule.weekdays[weekday - 1] = 1;
    m_rule.yearlyMonth = now.GetMonth();
    m_rule.yearlyNthMonth = now.GetMonth();
}

CFPSRecurringDates::~CFPSRecurringDates() = default;

void CFPSRecurringDates::CopyFrom(const CFPSRecurringDates& other) {
    // The enabled value changes last and through SetEnabled, which a schedule watches.
    const int enabled = m_rule.enabled;
    m_rule = other.m_rule;
    m_rule.enabled = enabled;
    SetEnabled(other.IsEnabled());
}

void CFPSRecurringDates::Serialize(CArchive& ar) {
    SerializeRecurrenceRule(ar, m_rule);
}

BOOL CFPSRecurringDates::GenerateDates(DateList& list, short rangeKind, int count,
                                       const COleDateTime& endDate) const {
    return GenerateRecurrenceDates(m_rule, list, rangeKind, count, endDate);
}

BOOL CFPSRecurringDates::GenerateDatesCount(DateList& list, int count) const {
    // Counting mode (1) stops on the count; the current time only fills the end-date argument.
    return GenerateDates(list, 1, count, COleDateTime::GetCurrentTime());
}

BOOL CFPSRecurringDates::GenerateDatesUntil(DateList& list, const COleDateTime& endDate) const {
    return GenerateDates(list, 2, 0, endDate);
}

BOOL CFPSRecurringDates::GenerateDatesInRange(DateList& list) const {
    return GenerateRecurrenceDatesInRange(m_rule, list);
}

BOOL CFPSRecurringDates::IsDateTimeInPattern(const COleDateTime& value) const {
    return IsDateTimeInRecurrence(m_rule, value);
}

BOOL CFPSRecurringDates::NextPossibleChange(const COleDateTime& value, std::int64_t& seconds) const {
    return NextRecurrenceChange(m_rule, value, seconds);
}

std::string RecurrenceDateText(const COleDateTime& date) {
    return date.FormatInvariant("%B %d %Y");
}

BOOL CFPSRecurringDates::IsDateInList(const DateList& list, const COleDateTime& date) {
    return std::find(list.begin(), list.end(), date) != list.end();
}

BOOL CFPSRecurringDates::IsRemovedDate(const COleDateTime& date) const {
    const std::string text = ListDateText(date);
    // Matching the "%B %d %Y" text ignores the time of day, so any moment of a removed day counts
    // as removed.
    return std::find(m_rule.removedDates.begin(), m_rule.removedDates.end(), text) !=
           m_rule.removedDates.end();
}

namespace {

void RemoveFirstRecurrenceDate(std::vector<std::string>& list, const std::string& text) {
    const auto found = std::find(list.begin(), list.end(), text);
    if (found != list.end())
        list.erase(found);
}

} // namespace

void CFPSRecurringDates::RemoveRemovedDate(const COleDateTime& date) {
    RemoveFirstRecurrenceDate(m_rule.removedDates, ListDateText(date));
}

void CFPSRecurringDates::AddRemovedDate(const COleDateTime& date) {
    // Appends even when the same text is there already; RemoveRemovedDate then takes out one copy
    // per call.
    m_rule.removedDates.push_back(ListDateText(date));
}

void CFPSRecurringDates::RemoveAddedDate(const COleDateTime& date) {
    RemoveFirstRecurrenceDate(m_rule.addedDates, ListDateText(date));
}

void CFPSRecurringDates::AddAddedDate(const COleDateTime& date) {
    m_rule.addedDates.push_back(ListDateText(date));
}

std::string CFPSRecurringDates::Next(const std::vector<std::string>& list, POSITION& position) {
    // Positions are 1-based with 0 as the end: with two entries, position 1 returns the first and
    // moves to 2, and position 2 returns the second and moves to 0.
    if (position == 0 || position > list.size()) {
        position = 0;
        return {};
    }
    std::string text = list[position - 1];
    position = position < list.size() ? position + 1 : 0;
    return text;
}

BOOL CFPSRecurringDates::GetInterval(int index, COleDateTime& start, COleDateTime& end) const {
    // The index is checked against the starts only; AddInterval and ClearIntervals change both
    // vectors together, keeping the ends the same length.
    if (index < 0 || index >= GetIntervalCount())
        return FALSE;
    start = m_rule.intervalStarts[static_cast<std::size_t>(index)];
    end = m_rule.intervalEnds[static_cast<std::size_t>(index)];
    return TRUE;
}

void CFPSRecurringDates::ClearIntervals() {
    m_rule.intervalStarts.clear();
    m_rule.intervalEnds.clear();
}

void CFPSRecurringDates::AddInterval(const COleDateTime& start, const COleDateTime& end) {
    m_rule.intervalStarts.push_back(start);
    m_rule.intervalEnds.push_back(end);
}
