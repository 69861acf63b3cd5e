/*
 * Reads or writes one recurrence rule through a single archive, the same calls serving both
 * directions, so storing and loading stay in step only while the field order here is kept. The
 * time intervals go as a count followed by start and end pairs, the added and removed date lists
 * as a count followed by strings, and the five offset fields appear only in archives whose schema
 * is at least kRecurrenceSchemaWithOffsets.
 */
#include "common/Archive.h"
#include "scheduler/RecurrenceRule.h"

namespace {

// An interval is two date values of 12 bytes; a string at least its length byte.
constexpr std::size_t kRecurrenceIntervalBytes = 24;
constexpr std::size_t kRecurrenceMinStringBytes = 1;

void SerializeRecurrenceDateList(CArchive& ar, std::vector<std::string>& list) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(list.size()));
        for (const std::string& text : list)
            ar.WriteString(text);
        return;
    }
    // On load the count is read with the least bytes one string can take, its length byte, as the
    // size to weigh it by.
    const DWORD count = ar.ReadCount(kRecurrenceMinStringBytes);
    for (DWORD i = 0; i < count; ++i)
        list.push_back(ar.ReadString());
}

} // namespace

void SerializeRecurrenceRule(CArchive& ar, RecurrenceRule& rule) {
    ar.Exchange(rule.type);
    if (ar.IsStoring()) {
        // The ends are indexed by the starts' size, so intervalEnds must hold at least as many
        // entries as intervalStarts.
        ar.WriteDWord(static_cast<DWORD>(rule.intervalStarts.size()));
        for (std::size_t i = 0; i < rule.intervalStarts.size(); ++i) {
            ar.WriteDate(rule.intervalStarts[i]);
            ar.WriteDate(rule.intervalEnds[i]);
        }
    } else {
        const DWORD count = ar.ReadDWord();
        // Each interval takes 24 bytes, and the count is checked against that size before any date
        // is read.
        ar.CheckFits(count, kRecurrenceIntervalBytes);
        for (DWORD i = 0; i < count; ++i) {
            const COleDateTime start = ar.ReadDate();
            const COleDateTime end = ar.ReadDate();
            rule.intervalStarts.push_back(start);
            rule.intervalEnds.push_back(end);
        }
    }
    ar.Exchange(rule.rangeKind);
    ar.Exchange(rule.startDate);
    ar.Exchange(rule.endDate);
    ar.Exchange(rule.occurrences);
    ar.Exchange(rule.dailyKind);
    ar.Exchange(rule.everyNDays);
    ar.Exchange(rule.everyNWeeks);
    for (int& weekday : rule.weekdays)
        ar.Exchange(weekday);
    ar.Exchange(rule.monthlyKind);
    ar.Exchange(rule.monthlyDay);
    ar.Exchange(rule.everyNMonths);
    ar.Exchange(rule.monthlyOrdinal);
    ar.Exchange(rule.monthlyDayKind);
    ar.Exchange(rule.everyNMonthsNth);
    // Archives of an older schema carry no offset fields, so these members keep whatever values
    // they held before the load.
    if (ar.GetSchema() >= kRecurrenceSchemaWithOffsets) {
        ar.Exchange(rule.offsetOrdinal);
        ar.Exchange(rule.offsetDayKind);
        ar.Exchange(rule.everyNMonthsOffset);
        ar.Exchange(rule.offsetDirection);
        ar.Exchange(rule.offsetDays);
    }
    ar.Exchange(rule.yearlyKind);
    ar.Exchange(rule.yearlyMonth);
    ar.Exchange(rule.yearlyDay);
    ar.Exchange(rule.yearlyOrdinal);
    ar.Exchange(rule.yearlyDayKind);
    ar.Exchange(rule.yearlyNthMonth);
    ar.Exchange(rule.enabled);
    SerializeRecurrenceDateList(ar, rule.addedDates);
    SerializeRecurrenceDateList(ar, rule.removedDates);
}
