#include "common/Archive.h"
#include "scheduler/FPSRecurringDates.h"

namespace {

// An interval is two date values of 12 bytes; a string at least its length byte.
constexpr std::size_t kIntervalBytes = 24;
constexpr std::size_t kMinStringBytes = 1;

void SerializeList(CArchive& ar, std::vector<std::string>& list) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(list.size()));
        for (const std::string& text : list)
            ar.WriteString(text);
        return;
    }
    const DWORD count = ar.ReadCount(kMinStringBytes);
    for (DWORD i = 0; i < count; ++i)
        list.push_back(ar.ReadString());
}

} // namespace

void CFPSRecurringDates::Serialize(CArchive& ar) {
    ar.Exchange(m_nType);
    if (ar.IsStoring()) {
        ar.WriteDWord(static_cast<DWORD>(m_intervalStarts.size()));
        for (std::size_t i = 0; i < m_intervalStarts.size(); ++i) {
            ar.WriteDate(m_intervalStarts[i]);
            ar.WriteDate(m_intervalEnds[i]);
        }
    } else {
        const DWORD count = ar.ReadDWord();
        ar.CheckFits(count, kIntervalBytes);
        for (DWORD i = 0; i < count; ++i) {
            const COleDateTime start = ar.ReadDate();
            const COleDateTime end = ar.ReadDate();
            AddInterval(start, end);
        }
    }
    ar.Exchange(m_nRangeKind);
    ar.Exchange(m_strStartDate);
    ar.Exchange(m_strEndDate);
    ar.Exchange(m_nOccurrences);
    ar.Exchange(m_nDailyKind);
    ar.Exchange(m_nEveryNDays);
    ar.Exchange(m_nEveryNWeeks);
    for (int& weekday : m_weekdays)
        ar.Exchange(weekday);
    ar.Exchange(m_nMonthlyKind);
    ar.Exchange(m_nMonthlyDay);
    ar.Exchange(m_nEveryNMonths);
    ar.Exchange(m_nMonthlyOrdinal);
    ar.Exchange(m_nMonthlyDayKind);
    ar.Exchange(m_nEveryNMonthsNth);
    if (ar.GetSchema() >= kSchemaWithOffsets) {
        ar.Exchange(m_nOffsetOrdinal);
        ar.Exchange(m_nOffsetDayKind);
        ar.Exchange(m_nEveryNMonthsOffset);
        ar.Exchange(m_nOffsetDirection);
        ar.Exchange(m_nOffsetDays);
    }
    ar.Exchange(m_nYearlyKind);
    ar.Exchange(m_nYearlyMonth);
    ar.Exchange(m_nYearlyDay);
    ar.Exchange(m_nYearlyOrdinal);
    ar.Exchange(m_nYearlyDayKind);
    ar.Exchange(m_nYearlyNthMonth);
    ar.Exchange(m_nEnabled);
    SerializeList(ar, m_addedDates);
    SerializeList(ar, m_removedDates);
}
