/*
 * Holds a span as a double count of days plus a status, and reads it out through GetTotalSeconds.
 * GetTotalSeconds rounds the days to whole seconds, so the parts, sums and comparisons all work on
 * integers. A non-finite span, or one beyond kMaxSpanDays, is marked invalid at construction and
 * reads as zero seconds.
 */
#include "common/OleDateTimeSpan.h"

#include "common/CivilDate.h"

#include <cmath>

using dates::Internal::kSecondsPerDay;

namespace {
// Spans beyond the calendar's width are not meaningful; keep the rounding defined.
constexpr double kMaxSpanDays = 4.0e6;
} // namespace

// m_span keeps the given value even when it is NaN, infinite or beyond 4e6 days; only the status
// records the problem.
COleDateTimeSpan::COleDateTimeSpan(double days) : m_span(days) {
    if (!std::isfinite(days) || std::fabs(days) > kMaxSpanDays)
        m_status = invalid;
}

// The clock parts are turned into seconds and added to the days as a fraction of a day. For
// example, 2 hours and 30 minutes give 9000 seconds. Negative parts are not normalised; they
// simply subtract.
COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds)
    : COleDateTimeSpan(static_cast<double>(days) +
                       (static_cast<double>(hours) * 3600.0 + static_cast<double>(minutes) * 60.0 + seconds) /
                           kSecondsPerDay) {}

long long COleDateTimeSpan::GetTotalSeconds() const {
    // The range check keeps llround within a long long, so an out-of-range span reads as 0 seconds
    // while GetTotalDays still returns the raw value.
    if (!std::isfinite(m_span) || std::fabs(m_span) > kMaxSpanDays)
        return 0;
    return std::llround(m_span * kSecondsPerDay);
}

// Integer division truncates toward zero, so a span of -90 seconds gives 0 days.
long COleDateTimeSpan::GetDays() const {
    return static_cast<long>(GetTotalSeconds() / kSecondsPerDay);
}
int COleDateTimeSpan::GetHours() const {
    return static_cast<int>(GetTotalSeconds() % kSecondsPerDay / 3600);
}
int COleDateTimeSpan::GetMinutes() const {
    // For the same -90 seconds, -90 % 3600 / 60 gives -1 minute, and GetSeconds gives -90 % 60 =
    // -30.
    return static_cast<int>(GetTotalSeconds() % 3600 / 60);
}
int COleDateTimeSpan::GetSeconds() const {
    return static_cast<int>(GetTotalSeconds() % 60);
}

COleDateTimeSpan COleDateTimeSpan::operator-() const {
    // The constructor's range check is symmetric, so negating never changes validity; copying the
    // status keeps null or invalid through negation.
    COleDateTimeSpan result(-m_span);
    result.m_status = m_status;
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const {
    // The sum is built from whole seconds, so the result is already rounded. An invalid operand
    // adds 0 seconds, and the status check below marks the result invalid.
    COleDateTimeSpan result(static_cast<double>(GetTotalSeconds() + other.GetTotalSeconds()) /
                            kSecondsPerDay);
    if (m_status != valid || other.m_status != valid)
        result.m_status = invalid;
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const {
    return *this + (-other);
}

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& other) const {
    // Equality also requires matching statuses, whereas operator< compares seconds alone.
    return m_status == other.m_status && GetTotalSeconds() == other.GetTotalSeconds();
}
