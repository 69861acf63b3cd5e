#pragma once
// CWatchList: the check thread's watch entries and its schedule, apart from the thread so that the
// rules can be followed second by second. Times are whole seconds; 64-bit arithmetic throughout.
//
//   Start(now)       the last delivery counts as 25 s ago, so the first check can come 5 s on;
//   Add(entry, now)  appends it unless an entry with the same non-empty product id exists; a new
//                    entry is due at once (last check := now - interval);
//   Remove(id)       removes the first entry with that non-empty product id;
//   CheckAll(now)    last delivery := now - 30 and every entry due: the next check comes at once;
//   Due(now)         the first entry with now - last check - interval >= 0, but none while
//                    now - last delivery < 30;
//   Checked(entry, now, delivered)  its last check := now; a delivery restarts the 30 s spacing.

#include "updater/WatchEntry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace updivo {

class CWatchList {
public:
    static constexpr std::int64_t kSpacingSeconds = 30;
    static constexpr std::int64_t kFirstCheckSeconds = 5;

    void Start(std::int64_t now) { m_lastDelivery = now - (kSpacingSeconds - kFirstCheckSeconds); }
    bool Add(WatchEntry entry, std::int64_t now);
    bool Remove(const std::string& productId);
    void CheckAll(std::int64_t now);
    // Null when nothing is due (or the spacing is not met). Valid until the list changes.
    WatchEntry* Due(std::int64_t now);
    void Checked(WatchEntry& entry, std::int64_t now, bool delivered);

    const std::vector<WatchEntry>& Entries() const { return m_entries; }

private:
    std::vector<WatchEntry> m_entries;
    std::int64_t m_lastDelivery = 0;
};

} // namespace updivo
