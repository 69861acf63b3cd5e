/*
 * Does the schedule arithmetic on plain seconds. Add and Remove can invalidate the pointer that
 * Due returned.
 */
#include "updater/WatchList.h"

#include <algorithm>

namespace updivo {

bool CWatchList::Add(WatchEntry entry, std::int64_t now) {
    // Empty ids never count as duplicates, so several entries with empty ids can coexist, and
    // Remove never removes them.
    if (!entry.productId.empty() && std::any_of(m_entries.begin(), m_entries.end(), [&](const WatchEntry& e) {
            return e.productId == entry.productId;
        }))
        return false;
    // Moving the last check back one interval makes now - lastCheck - interval = 0, so Due picks
    // the entry at once.
    entry.lastCheck = now - static_cast<std::int64_t>(entry.interval);
    m_entries.push_back(std::move(entry));
    return true;
}

bool CWatchList::Remove(const std::string& productId) {
    if (productId.empty())
        return false;
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const WatchEntry& e) { return e.productId == productId; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

void CWatchList::CheckAll(std::int64_t now) {
    m_lastDelivery = now - kSpacingSeconds;
    for (WatchEntry& entry : m_entries)
        entry.lastCheck = now - static_cast<std::int64_t>(entry.interval);
}

WatchEntry* CWatchList::Due(std::int64_t now) {
    for (WatchEntry& entry : m_entries) {
        // For example, now 100, lastCheck 40 and interval 60 give 0, which is due; interval 61
        // gives -1, which is skipped.
        if (now - entry.lastCheck - static_cast<std::int64_t>(entry.interval) < 0)
            continue;
        // The first due entry decides: while the spacing is unmet nothing is returned, so due
        // entries are served in list order.
        return now - m_lastDelivery < kSpacingSeconds ? nullptr : &entry;
    }
    return nullptr;
}

void CWatchList::Checked(WatchEntry& entry, std::int64_t now, bool delivered) {
    entry.lastCheck = now;
    if (delivered)
        m_lastDelivery = now;
}

} // namespace updivo
