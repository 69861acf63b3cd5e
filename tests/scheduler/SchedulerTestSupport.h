#pragma once
// Helpers of the scheduler tests: a fixed "now", short date constructors, the regional settings
// in the test's own registry, a pattern's fields as one text and a recorder of schedule posts.

#include "platform/MessageRecorder.h"
#include "scheduler/FPSRecurringDates.h"
#include "tests/common/DateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace corvanta::test {

inline std::vector<std::string> AddedDates(const CFPSRecurringDates& p) {
    std::vector<std::string> texts;
    for (auto pos = p.GetFirstAddedDatePosition(); pos;)
        texts.push_back(p.GetNextAddedDate(pos));
    return texts;
}

inline std::vector<std::string> RemovedDates(const CFPSRecurringDates& p) {
    std::vector<std::string> texts;
    for (auto pos = p.GetFirstRemovedDatePosition(); pos;)
        texts.push_back(p.GetNextRemovedDate(pos));
    return texts;
}

// Every field of a pattern, as one comparable text; intervals with their status and exact value.
inline std::string PatternFields(const CFPSRecurringDates& p) {
    std::string s;
    auto add = [&s](long long v) { s += std::to_string(v) + ","; };
    add(p.GetType());
    add(p.GetRangeKind());
    s += p.GetStartDate() + "," + p.GetEndDate() + ",";
    for (long long v : std::initializer_list<long long>{
             p.GetOccurrences(),     p.GetDailyKind(),      p.GetEveryNDays(),      p.GetEveryNWeeks(),
             p.GetSunday(),          p.GetMonday(),         p.GetTuesday(),         p.GetWednesday(),
             p.GetThursday(),        p.GetFriday(),         p.GetSaturday(),        p.GetMonthlyKind(),
             p.GetMonthlyDay(),      p.GetEveryNMonths(),   p.GetEveryNMonthsNth(), p.GetEveryNMonthsOffset(),
             p.GetMonthlyOrdinal(),  p.GetMonthlyDayKind(), p.GetOffsetOrdinal(),   p.GetOffsetDayKind(),
             p.GetOffsetDirection(), p.GetOffsetDays(),     p.GetYearlyKind(),      p.GetYearlyMonth(),
             p.GetYearlyNthMonth(),  p.GetYearlyDay(),      p.GetYearlyOrdinal(),   p.GetYearlyDayKind(),
             p.IsEnabled()})
        add(v);
    auto date = [&s](const COleDateTime& d) {
        char value[40];
        std::snprintf(value, sizeof value, "%d:%.17g", static_cast<int>(d.GetStatus()), static_cast<DATE>(d));
        s += value;
    };
    for (int i = 0; i < p.GetIntervalCount(); ++i) {
        COleDateTime start, end;
        p.GetInterval(i, start, end);
        date(start);
        s += "-";
        date(end);
        s += ",";
    }
    for (const std::string& t : AddedDates(p))
        s += "+" + t;
    for (const std::string& t : RemovedDates(p))
        s += "-" + t;
    return s;
}

// One ScheduleStateMessage as a window would receive it, and the platform's recorder that takes
// the schedule posts (and refuses them, as for a window that is gone, on request).
using Post = platform::PostRecord;
using PostRecorder = platform::CMessageRecorder;

} // namespace corvanta::test

namespace platform {
inline std::ostream& operator<<(std::ostream& out, const PostRecord& p) {
    return out << "(" << p.window << ", " << p.message << ", " << p.wParam << ", " << p.lParam << ")";
}
} // namespace platform
