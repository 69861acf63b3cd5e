#include "scheduler/FPSRecurringDates.h"

#include <algorithm>

CFPSRecurringDates::CFPSRecurringDates() {
    const COleDateTime now = COleDateTime::GetCurrentTime();
    // Stored text: the user's date order, month names in the C locale.
    const std::string format = COleDateTimeEx::GetShortDateFormat();
    m_strStartDate = now.FormatInvariant(format.c_str());
    m_strEndDate = (now + COleDateTimeSpan(14.0)).FormatInvariant(format.c_str());
    const int weekday = now.GetDayOfWeek();
    if (weekday >= 1 && weekday <= 7)
        m_weekdays[weekday - 1] = 1;
    m_nYearlyMonth = now.GetMonth();
    m_nYearlyNthMonth = now.GetMonth();
}

CFPSRecurringDates::~CFPSRecurringDates() = default;

void CFPSRecurringDates::CopyFrom(const CFPSRecurringDates& other) {
    ClearIntervals();
    for (int i = 0; i < other.GetIntervalCount(); ++i) {
        COleDateTime start, end;
        other.GetInterval(i, start, end);
        AddInterval(start, end);
    }
    SetStartDate(other.GetStartDate());
    SetEndDate(other.GetEndDate());
    SetType(other.GetType());
    SetOccurrences(other.GetOccurrences());
    SetRangeKind(other.GetRangeKind());
    SetDailyKind(other.GetDailyKind());
    SetEveryNDays(other.GetEveryNDays());
    SetEveryNWeeks(other.GetEveryNWeeks());
    std::copy(std::begin(other.m_weekdays), std::end(other.m_weekdays), std::begin(m_weekdays));
    SetMonthlyKind(other.GetMonthlyKind());
    SetMonthlyDay(other.GetMonthlyDay());
    SetEveryNMonths(other.GetEveryNMonths());
    SetEveryNMonthsNth(other.GetEveryNMonthsNth());
    SetEveryNMonthsOffset(other.GetEveryNMonthsOffset());
    SetMonthlyOrdinal(other.GetMonthlyOrdinal());
    SetMonthlyDayKind(other.GetMonthlyDayKind());
    SetOffsetOrdinal(other.GetOffsetOrdinal());
    SetOffsetDayKind(other.GetOffsetDayKind());
    SetOffsetDirection(other.GetOffsetDirection());
    SetOffsetDays(other.GetOffsetDays());
    SetYearlyKind(other.GetYearlyKind());
    SetYearlyDay(other.GetYearlyDay());
    SetYearlyMonth(other.GetYearlyMonth());
    SetYearlyOrdinal(other.GetYearlyOrdinal());
    SetYearlyDayKind(other.GetYearlyDayKind());
    SetYearlyNthMonth(other.GetYearlyNthMonth());
    m_addedDates = other.m_addedDates;
    m_removedDates = other.m_removedDates;
    SetEnabled(other.IsEnabled());
}

std::string CFPSRecurringDates::ListDateText(const COleDateTime& date) {
    return date.FormatInvariant("%B %d %Y");
}

BOOL CFPSRecurringDates::IsDateInList(const DateList& list, const COleDateTime& date) {
    return std::find(list.begin(), list.end(), date) != list.end();
}

BOOL CFPSRecurringDates::IsRemovedDate(const COleDateTime& date) const {
    const std::string text = ListDateText(date);
    return std::find(m_removedDates.begin(), m_removedDates.end(), text) != m_removedDates.end();
}

namespace {

void RemoveFirst(std::vector<std::string>& list, const std::string& text) {
    const auto found = std::find(list.begin(), list.end(), text);
    if (found != list.end())
        list.erase(found);
}

} // namespace

void CFPSRecurringDates::RemoveRemovedDate(const COleDateTime& date) {
    RemoveFirst(m_removedDates, ListDateText(date));
}

void CFPSRecurringDates::AddRemovedDate(const COleDateTime& date) {
    m_removedDates.push_back(ListDateText(date));
}

void CFPSRecurringDates::RemoveAddedDate(const COleDateTime& date) {
    RemoveFirst(m_addedDates, ListDateText(date));
}

void CFPSRecurringDates::AddAddedDate(const COleDateTime& date) {
    m_addedDates.push_back(ListDateText(date));
}

std::string CFPSRecurringDates::Next(const std::vector<std::string>& list, POSITION& position) {
    if (position == 0 || position > list.size()) {
        position = 0;
        return {};
    }
    std::string text = list[position - 1];
    position = position < list.size() ? position + 1 : 0;
    return text;
}

BOOL CFPSRecurringDates::GetInterval(int index, COleDateTime& start, COleDateTime& end) const {
    if (index < 0 || index >= GetIntervalCount())
        return FALSE;
    start = m_intervalStarts[static_cast<std::size_t>(index)];
    end = m_intervalEnds[static_cast<std::size_t>(index)];
    return TRUE;
}

void CFPSRecurringDates::ClearIntervals() {
    m_intervalStarts.clear();
    m_intervalEnds.clear();
}

void CFPSRecurringDates::AddInterval(const COleDateTime& start, const COleDateTime& end) {
    m_intervalStarts.push_back(start);
    m_intervalEnds.push_back(end);
}
