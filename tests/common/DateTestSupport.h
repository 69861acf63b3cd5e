#pragma once
// Helpers of the date tests: a fixed "now", short date constructors and the regional settings in
// the test's own registry.

#include "common/Clock.h"
#include "common/OleDateTime.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <string>

namespace corvanta::test {

// Holds "now" at the given moment while it lives.
class FixedNow {
public:
    explicit FixedNow(const COleDateTime& now) : m_clock(now) { InstallClock(&m_clock); }
    ~FixedNow() { InstallClock(nullptr); }
    FixedNow(const FixedNow&) = delete;
    FixedNow& operator=(const FixedNow&) = delete;
    void Set(const COleDateTime& now) { m_clock.Set(now); }
    // Moves the clock on (the date with it); waits measured on the clock end when their time comes.
    void Advance(std::int64_t ms) { m_clock.Advance(ms); }

private:
    CSimulatedClock m_clock;
};

inline COleDateTime Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return COleDateTime(y, m, d, h, mi, s);
}

// "2009-03-05 14:00:00", or "invalid".
inline std::string Text(const COleDateTime& value) {
    if (value.GetStatus() != COleDateTime::valid)
        return "invalid";
    return value.FormatInvariant("%Y-%m-%d %H:%M:%S");
}

inline void SetRegionalValue(const std::string& name, const std::string& value) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Control Panel\\International"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue(name, REG_SZ, value.c_str(), value.size() + 1), ERROR_SUCCESS);
}

} // namespace corvanta::test
