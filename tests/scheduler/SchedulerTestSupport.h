#pragma once
// Helpers of the scheduler tests: a fixed "now", short date constructors, the regional settings
// in the test's own registry, a pattern's fields as one text and a recorder of schedule posts.

#include "scheduler/FPSRecurringDates.h"
#include "scheduler/SchedulePost.h"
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

// One ScheduleStateMessage as a window would receive it.
struct Post {
    std::int32_t window = 0;
    UINT message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    bool operator==(const Post&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Post& p) {
    return out << "(" << p.window << ", " << p.message << ", " << p.wParam << ", " << p.lParam << ")";
}

// Takes the schedule posts while it lives; refuses them (as for a window that is gone) on request.
class PostRecorder {
public:
    PostRecorder() {
        SetSchedulePost(
            [this](std::int32_t window, UINT message, std::uintptr_t wParam, std::intptr_t lParam) {
                std::lock_guard lock(m_mutex);
                if (!m_accept)
                    return FALSE;
                m_posts.push_back({window, message, wParam, lParam});
                m_posted.notify_all();
                return TRUE;
            });
    }
    ~PostRecorder() { SetSchedulePost(nullptr); }
    PostRecorder(const PostRecorder&) = delete;
    PostRecorder& operator=(const PostRecorder&) = delete;

    void SetAccept(bool accept) {
        std::lock_guard lock(m_mutex);
        m_accept = accept;
    }
    // The posts taken since the last call.
    std::vector<Post> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_posts, {});
    }
    // Waits until at least count posts are held.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_posted.wait_for(lock, timeout, [&] { return m_posts.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<Post> m_posts;
    bool m_accept = true;
};

} // namespace corvanta::test
