// Occurrence generation and the time test of a recurrence rule (CFPSRecurringDates).
//
// Generation walks the calendar from the start date one cursor day at a time, applying the rule
// of the pattern's type with its counters (every N days / weeks / months). The time test needs
// only to know whether one day is covered; the counters at any day follow in closed form from
// the number of days, Sundays or month starts since the start, so it begins the same walk just
// before that day instead of at the start date, and costs the same whatever the start.

#include "scheduler/RecurrenceRule.h"

#include "common/CivilDate.h"

#include <algorithm>
#include <limits>

using namespace dates::Internal;

namespace {

enum class RuleKind { EveryNDays, EveryWeekday, Weekly, MonthlyDay, MonthlyNth, YearlyDate, YearlyNth };

struct Rule {
    RuleKind kind = RuleKind::EveryNDays;
    std::int64_t interval = 1; // days, weeks or months between covered ones
    int weekdays[7] = {};
    int day = 1;   // monthly day; yearly day
    int month = 1; // yearly month
    int ordinal = 0;
    int dayKind = 0;
    std::int64_t offsetDays = 0; // signed, added to the ordinal day
};

// The rule of the pattern's type; false when its sub-kind is out of its values.
bool RuleOfPattern(const RecurrenceRule& p, Rule& rule) {
    switch (p.type) {
    case 0:
        if (p.dailyKind == 0) {
            rule.kind = RuleKind::EveryNDays;
            rule.interval = p.everyNDays;
        } else if (p.dailyKind == 1) {
            rule.kind = RuleKind::EveryWeekday;
        } else {
            return false;
        }
        return true;
    case 1: {
        rule.kind = RuleKind::Weekly;
        rule.interval = p.everyNWeeks;
        std::copy(std::begin(p.weekdays), std::end(p.weekdays), std::begin(rule.weekdays));
        return true;
    }
    case 2:
        switch (p.monthlyKind) {
        case 0:
            rule.kind = RuleKind::MonthlyDay;
            rule.interval = p.everyNMonths;
            rule.day = p.monthlyDay;
            return true;
        case 1:
            rule.kind = RuleKind::MonthlyNth;
            rule.interval = p.everyNMonthsNth;
            rule.ordinal = p.monthlyOrdinal;
            rule.dayKind = p.monthlyDayKind;
            return true;
        case 2:
            rule.kind = RuleKind::MonthlyNth;
            rule.interval = p.everyNMonthsOffset;
            rule.ordinal = p.offsetOrdinal;
            rule.dayKind = p.offsetDayKind;
            rule.offsetDays = p.offsetDirection != 0 ? -static_cast<std::int64_t>(p.offsetDays)
                                                     : static_cast<std::int64_t>(p.offsetDays);
            return true;
        default:
            return false;
        }
    case 3:
        switch (p.yearlyKind) {
        case 0:
            rule.kind = RuleKind::YearlyDate;
            rule.month = p.yearlyMonth;
            rule.day = p.yearlyDay;
            return true;
        case 1:
            rule.kind = RuleKind::YearlyNth;
            rule.month = p.yearlyNthMonth;
            rule.ordinal = p.yearlyOrdinal;
            rule.dayKind = p.yearlyDayKind;
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// Counts 1, 2 ... interval, 1 ...; an interval below 1 is met once and never again.
std::int64_t NextCount(std::int64_t counter, std::int64_t interval) {
    return counter + 1 > interval ? 1 : counter + 1;
}

// The counter after `periods` steps from its start value (the interval).
std::int64_t CountAfter(std::int64_t periods, std::int64_t interval) {
    if (periods == 0)
        return interval;
    return interval >= 1 ? (periods - 1) % interval + 1 : 1;
}

std::int64_t MonthIndex(const Civil& c) {
    return static_cast<std::int64_t>(c.year) * 12 + c.month - 1;
}

// The ordinal day of a kind in a month, as seconds; false when there is none.
bool OrdinalDay(int month, int year, int ordinal, int kind, std::int64_t& seconds) {
    COleDateTimeEx found;
    found.SetStatus(COleDateTime::invalid);
    found.SetToOrdinalDayOfKind(month, year, ordinal, kind);
    return found.IsValid() && DateToSeconds(static_cast<DATE>(found), seconds);
}

class Walk {
public:
    // False when the start date does not read as a valid date or the sub-kind is out of range.
    bool Prepare(const RecurrenceRule& pattern) {
        COleDateTimeEx start;
        if (!start.ParseDateTime(pattern.startDate.c_str(), 0, LOCALE_USER_DEFAULT) || !start.IsValid() ||
            !DateToSeconds(static_cast<DATE>(start), m_start))
            return false;
        if (!RuleOfPattern(pattern, m_rule))
            return false;
        m_startDay = FloorDiv(m_start, kSecondsPerDay);
        m_startTime = m_start - m_startDay * kSecondsPerDay;
        m_lastAccepted = m_start - kSecondsPerDay;
        // A removed entry matches the one day whose list text it is.
        for (const std::string& text : pattern.removedDates) {
            COleDateTime date;
            std::int64_t seconds = 0;
            if (date.ParseDateTime(text.c_str(), 0, LOCALE_USER_DEFAULT) &&
                RecurrenceDateText(date) == text && DateToSeconds(static_cast<DATE>(date), seconds))
                m_removedDays.push_back(FloorDiv(seconds, kSecondsPerDay));
        }
        std::sort(m_removedDays.begin(), m_removedDays.end());
        StartAt(m_startDay);
        return true;
    }

    void Run(std::vector<COleDateTime>& list, short rangeKind, int count, const COleDateTime& endDate) {
        std::int64_t end = 0;
        const bool hasEnd =
            endDate.GetStatus() == COleDateTime::valid && DateToSeconds(static_cast<DATE>(endDate), end);
        for (;;) {
            std::int64_t candidate = 0;
            if (Candidate(rangeKind, hasEnd, end, candidate) &&
                !IsRemovedDay(FloorDiv(candidate, kSecondsPerDay))) {
                list.push_back(COleDateTime(SecondsToDate(candidate)));
                m_lastAccepted = candidate;
            }
            if (!Advance() || Exhausted())
                break;
            if (rangeKind == 1 && static_cast<long long>(list.size()) >= count)
                break;
            if (rangeKind == 2 && (!hasEnd || CursorSeconds() > end))
                break;
            if (rangeKind != 1 && rangeKind != 2)
                break;
        }
    }

    // Whether the generation without end yields the day (at 00:00). The walk starts just before
    // the day and stops once no later cursor can yield it.
    bool Covers(std::int64_t day) {
        if (day < m_startDay)
            return false;
        std::int64_t from = day;
        // The last cursor day that can still yield the day.
        std::int64_t last = day;
        switch (m_rule.kind) {
        case RuleKind::EveryNDays:
        case RuleKind::EveryWeekday:
        case RuleKind::Weekly:
        case RuleKind::MonthlyDay:
            // These yield cursor days, which carry the start's time of day.
            if (m_startTime != 0)
                return false;
            break;
        case RuleKind::MonthlyNth: {
            // Only the month that holds the day minus the offset computes it; with an offset
            // that may be the month after the day's own (a day moved back) or one before it.
            const std::int64_t source = day - m_rule.offsetDays;
            if (!DayInCalendar(source))
                return false;
            const Civil c = CivilFromDay(source);
            from = DayFromCivil(c.year, c.month, 1);
            last = from + DaysInMonth(c.month, c.year) - 1;
            if (last < m_startDay)
                return false;
            break;
        }
        case RuleKind::YearlyDate:
        case RuleKind::YearlyNth:
            from = DayFromCivil(CivilFromDay(day).year, 1, 1);
            break;
        }
        StartAt(std::max(from, m_startDay));
        const std::int64_t target = day * kSecondsPerDay;
        for (;;) {
            std::int64_t candidate = 0;
            if (Candidate(2, true, target, candidate) && !IsRemovedDay(FloorDiv(candidate, kSecondsPerDay))) {
                if (candidate == target)
                    return true;
                m_lastAccepted = candidate;
            }
            if (!Advance() || Exhausted() || m_cursorDay > last)
                return false;
        }
    }

private:
    // The state of the walk as it arrives at the cursor day: the first day of its week, month
    // or year for the rules that count those, or the start.
    void StartAt(std::int64_t day) {
        SetCursor(day);
        const Civil start = CivilFromDay(m_startDay);
        switch (m_rule.kind) {
        case RuleKind::EveryNDays:
            m_counter = CountAfter(day - m_startDay, m_rule.interval);
            break;
        case RuleKind::Weekly: // weeks turn on Sundays (day 1 was one)
            m_counter = CountAfter(FloorDiv(day - 1, 7) - FloorDiv(m_startDay - 1, 7), m_rule.interval);
            break;
        case RuleKind::MonthlyDay:
        case RuleKind::MonthlyNth:
            m_counter = CountAfter(MonthIndex(m_cursor) - MonthIndex(start), m_rule.interval);
            break;
        case RuleKind::EveryWeekday:
        case RuleKind::YearlyDate:
        case RuleKind::YearlyNth:
            break;
        }
        m_lastPeriod = kNoPeriod;
    }

    void SetCursor(std::int64_t day) {
        m_cursorDay = day;
        m_cursor = CivilFromDay(day);
        m_weekday = WeekdayOfDay(day);
    }

    void StepDay() {
        ++m_cursorDay;
        m_weekday = m_weekday == 7 ? 1 : m_weekday + 1;
        if (++m_cursor.day > DaysInMonth(m_cursor.month, m_cursor.year)) {
            m_cursor.day = 1;
            if (++m_cursor.month > 12) {
                m_cursor.month = 1;
                ++m_cursor.year;
            }
        }
    }

    std::int64_t CursorSeconds() const { return m_cursorDay * kSecondsPerDay + m_startTime; }

    bool IsRemovedDay(std::int64_t day) const {
        return std::binary_search(m_removedDays.begin(), m_removedDays.end(), day);
    }

    // The checks of the rules that compute a day for a whole month or year.
    bool PeriodCandidateAccepted(std::int64_t candidate, short rangeKind, bool hasEnd,
                                 std::int64_t end) const {
        if (rangeKind == 2 && (!hasEnd || candidate > end))
            return false;
        return candidate >= m_start && candidate >= m_lastAccepted;
    }

    bool Candidate(short rangeKind, bool hasEnd, std::int64_t end, std::int64_t& candidate) {
        const std::int64_t cursor = CursorSeconds();
        candidate = cursor;
        switch (m_rule.kind) {
        case RuleKind::EveryNDays:
            return m_counter == m_rule.interval && cursor >= m_lastAccepted;
        case RuleKind::EveryWeekday:
            return m_weekday >= 2 && m_weekday <= 6 && cursor >= m_lastAccepted;
        case RuleKind::Weekly:
            return m_counter == m_rule.interval && m_rule.weekdays[m_weekday - 1] != 0 &&
                   cursor >= m_lastAccepted;
        case RuleKind::MonthlyDay:
            return m_counter == m_rule.interval && m_cursor.day == m_rule.day && cursor >= m_lastAccepted;
        case RuleKind::MonthlyNth: {
            const std::int64_t period = MonthIndex(m_cursor);
            if (period == m_lastPeriod)
                return false;
            const bool due = m_counter == m_rule.interval;
            m_counter = NextCount(m_counter, m_rule.interval);
            m_lastPeriod = period;
            if (!due || !OrdinalDay(m_cursor.month, m_cursor.year, m_rule.ordinal, m_rule.dayKind, candidate))
                return false;
            candidate += m_rule.offsetDays * kSecondsPerDay;
            return SecondsInCalendar(candidate) && PeriodCandidateAccepted(candidate, rangeKind, hasEnd, end);
        }
        case RuleKind::YearlyDate:
        case RuleKind::YearlyNth: {
            if (m_cursor.year == m_lastPeriod)
                return false;
            m_lastPeriod = m_cursor.year;
            if (m_rule.kind == RuleKind::YearlyDate) {
                if (!IsValidCivil(m_cursor.year, m_rule.month, m_rule.day))
                    return false;
                candidate = DayFromCivil(m_cursor.year, m_rule.month, m_rule.day) * kSecondsPerDay;
            } else if (!OrdinalDay(m_rule.month, m_cursor.year, m_rule.ordinal, m_rule.dayKind, candidate)) {
                return false;
            }
            return PeriodCandidateAccepted(candidate, rangeKind, hasEnd, end);
        }
        }
        return false;
    }

    // Moves the cursor on and updates the counters; false past the end of the calendar.
    bool Advance() {
        switch (m_rule.kind) {
        case RuleKind::MonthlyNth:
            // Nothing happens between month starts.
            SetCursor(m_cursor.month == 12 ? DayFromCivil(m_cursor.year + 1, 1, 1)
                                           : DayFromCivil(m_cursor.year, m_cursor.month + 1, 1));
            break;
        case RuleKind::YearlyDate:
        case RuleKind::YearlyNth:
            SetCursor(DayFromCivil(m_cursor.year + 1, 1, 1));
            break;
        default:
            StepDay();
            if (m_rule.kind == RuleKind::EveryNDays || (m_rule.kind == RuleKind::Weekly && m_weekday == 1) ||
                (m_rule.kind == RuleKind::MonthlyDay && m_cursor.day == 1))
                m_counter = NextCount(m_counter, m_rule.interval);
            break;
        }
        return m_cursorDay <= kLastDay;
    }

    // True once the rule can yield no further day, so that a count it can never reach ends the
    // walk at once.
    bool Exhausted() const {
        const Rule& r = m_rule;
        const bool countedOut = r.interval < 1 && m_counter != r.interval;
        switch (r.kind) {
        case RuleKind::EveryNDays:
            return countedOut;
        case RuleKind::EveryWeekday:
            return false;
        case RuleKind::Weekly:
            return countedOut ||
                   std::all_of(std::begin(r.weekdays), std::end(r.weekdays), [](int on) { return on == 0; });
        case RuleKind::MonthlyDay:
            return countedOut || r.day < 1 || r.day > 31;
        case RuleKind::MonthlyNth:
            return countedOut || r.ordinal < 0 || r.ordinal > 4 || r.dayKind < 0 || r.dayKind > 9;
        case RuleKind::YearlyDate:
            return r.month < 1 || r.month > 12 || r.day < 1 || r.day > DaysInMonth(r.month, 2000);
        case RuleKind::YearlyNth:
            return r.month < 1 || r.month > 12 || r.ordinal < 0 || r.ordinal > 4 || r.dayKind < 0 ||
                   r.dayKind > 9;
        }
        return false;
    }

    static constexpr std::int64_t kNoPeriod = std::numeric_limits<std::int64_t>::min();

    Rule m_rule;
    std::int64_t m_start = 0;
    std::int64_t m_startDay = 0;
    std::int64_t m_startTime = 0;
    std::vector<std::int64_t> m_removedDays;
    std::int64_t m_cursorDay = 0;
    Civil m_cursor;
    int m_weekday = 1;
    std::int64_t m_counter = 0;
    std::int64_t m_lastPeriod = kNoPeriod;
    std::int64_t m_lastAccepted = 0;
};

} // namespace

BOOL GenerateRecurrenceDates(const RecurrenceRule& rule, std::vector<COleDateTime>& list, short rangeKind,
                             int count, const COleDateTime& endDate) {
    BOOL result = TRUE;
    if (rule.type >= 0 && rule.type <= 3) {
        Walk walk;
        result = walk.Prepare(rule) ? TRUE : FALSE;
        if (result)
            walk.Run(list, rangeKind, count, endDate);
    }
    // Added dates belong to the pattern whatever the rule, range or removed dates say.
    for (const std::string& text : rule.addedDates) {
        COleDateTime date;
        date.ParseDateTime(text.c_str(), 0, LOCALE_USER_DEFAULT);
        list.push_back(date);
    }
    return result;
}

BOOL GenerateRecurrenceDatesInRange(const RecurrenceRule& rule, std::vector<COleDateTime>& list) {
    switch (rule.rangeKind) {
    case 0:
        return GenerateRecurrenceDates(rule, list, 1, 31, COleDateTime::GetCurrentTime());
    case 2: {
        COleDateTime end;
        if (!end.ParseDateTime(rule.endDate.c_str(), 0, LOCALE_USER_DEFAULT))
            return FALSE;
        return GenerateRecurrenceDates(rule, list, 2, 0, end);
    }
    default:
        return GenerateRecurrenceDates(rule, list, rule.rangeKind, rule.occurrences,
                                       COleDateTime::GetCurrentTime());
    }
}

BOOL IsDateTimeInRecurrence(const RecurrenceRule& rule, const COleDateTime& value) {
    std::int64_t moment = 0;
    if (value.GetStatus() != COleDateTime::valid || !DateToSeconds(static_cast<DATE>(value), moment))
        return FALSE;
    const std::int64_t day = FloorDiv(moment, kSecondsPerDay);
    bool covered = false;
    if (rule.type >= 0 && rule.type <= 3) {
        Walk walk;
        if (!walk.Prepare(rule))
            return FALSE;
        covered = walk.Covers(day);
    }
    for (std::size_t i = 0; !covered && i < rule.addedDates.size(); ++i) {
        COleDateTime date;
        std::int64_t seconds = 0;
        covered = date.ParseDateTime(rule.addedDates[i].c_str(), 0, LOCALE_USER_DEFAULT) &&
                  DateToSeconds(static_cast<DATE>(date), seconds) && seconds == day * kSecondsPerDay;
    }
    if (!covered)
        return FALSE;
    const std::int64_t offset = moment - day * kSecondsPerDay;
    for (std::size_t i = 0; i < rule.intervalStarts.size(); ++i) {
        std::int64_t start = 0, end = 0;
        if (!DateToSeconds(static_cast<DATE>(rule.intervalStarts[i]), start) ||
            !DateToSeconds(static_cast<DATE>(rule.intervalEnds[i]), end))
            continue;
        const std::int64_t base = FloorDiv(start, kSecondsPerDay) * kSecondsPerDay;
        if (start - base <= offset && offset <= end - base)
            return TRUE;
    }
    return FALSE;
}

BOOL NextRecurrenceChange(const RecurrenceRule& rule, const COleDateTime& value, std::int64_t& seconds) {
    std::int64_t moment = 0;
    if (value.GetStatus() != COleDateTime::valid || !DateToSeconds(static_cast<DATE>(value), moment))
        return FALSE;
    const std::int64_t day = FloorDiv(moment, kSecondsPerDay);
    const std::int64_t offset = moment - day * kSecondsPerDay;
    // Whether the day is covered changes only at midnight; within a day the answer turns only at an
    // interval's start (inside from its first second) or just after its end.
    std::int64_t next = kSecondsPerDay;
    for (std::size_t i = 0; i < rule.intervalStarts.size(); ++i) {
        std::int64_t start = 0, end = 0;
        if (!DateToSeconds(static_cast<DATE>(rule.intervalStarts[i]), start) ||
            !DateToSeconds(static_cast<DATE>(rule.intervalEnds[i]), end))
            continue;
        const std::int64_t base = FloorDiv(start, kSecondsPerDay) * kSecondsPerDay;
        for (const std::int64_t edge : {start - base, end - base + 1})
            if (edge > offset && edge < next)
                next = edge;
    }
    seconds = day * kSecondsPerDay + next;
    return TRUE;
}
