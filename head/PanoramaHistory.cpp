/*
 * Keeps a fixed array of undo entries with a current index and a last index. Next moves to the
 * slot after the current one, first shifting the oldest entries out when the array is full, and
 * the Add methods fill that slot. Undo and Redo only move the current index, treating a drag's
 * before and after entries as one step, and report when they stop at an end.
 */
#include "head/PanoramaHistory.h"

#include <algorithm>

// The other fields keep their -1000 defaults, so entry 0 counts as a slider entry.
CPanoramaHistory::CPanoramaHistory() {
    m_entries[0].positions = {0, 0, 0, 0};
}

const PanoramaHistoryEntry& CPanoramaHistory::Entry(int index) const {
    return m_entries[static_cast<std::size_t>(std::clamp(index, 0, kEntries - 1))];
}

bool CPanoramaHistory::IsSlider(int index) const {
    return index < 0 || index >= kEntries || m_entries[static_cast<std::size_t>(index)].IsSliderEntry();
}

PanoramaHistoryEntry& CPanoramaHistory::Next() {
    if (m_current + 1 >= kEntries) {
        // Full: drop the oldest step after entry 0, a drag's two entries together.
        int drop = 1;
        // A drag is two snapshot entries for the same snapshot, so when entries 1 and 2 form one,
        // both are dropped together.
        if (!m_entries[1].IsSliderEntry() && m_entries[2].snapshot == m_entries[1].snapshot)
            drop = 2;
        std::move(m_entries.begin() + 1 + drop, m_entries.end(), m_entries.begin() + 1);
        std::fill(m_entries.end() - drop, m_entries.end(), PanoramaHistoryEntry{});
        m_current -= drop;
        m_last -= drop;
    }
    ++m_current;
    // Adding an entry never lowers the last index below its old value, even after an undo.
    m_last = std::min(std::max(m_last, m_current), kEntries - 1);
    return m_entries[static_cast<std::size_t>(m_current)];
}

void CPanoramaHistory::AddSliderEntry(const std::array<int, 4>& positions) {
    Next().positions = positions;
}

void CPanoramaHistory::AddSnapshotEntry(const std::array<int, 4>& positions, int snapshot, float x, float y) {
    PanoramaHistoryEntry& entry = Next();
    entry.positions = positions;
    entry.snapshot = snapshot;
    entry.x = x;
    entry.y = y;
}

bool CPanoramaHistory::Undo() {
    const int c = m_current;
    int next = c - 1;
    if (!IsSlider(c)) {
        const int k = c - 2;
        if (IsSlider(k)) {
            next = k + 1;
        } else {
            int r = k;
            // Example: entries 1-2 are a drag of snapshot 7 and 3-4 a drag of snapshot 5. From 4,
            // entry 2 holds 7, so r becomes 3, which shares 5 with entry 4, and Undo lands on 3.
            // From 3, r becomes 2, then 1.
            if (m_entries[k].snapshot != m_entries[c].snapshot)
                ++r;
            if (m_entries[r].snapshot != m_entries[r + 1].snapshot)
                --r;
            next = r;
        }
    }
    const bool atStart = next <= 0;
    m_current = atStart ? 0 : next;
    return atStart;
}

bool CPanoramaHistory::Redo() {
    const int c = m_current;
    int next = c + 1;
    if (!IsSlider(c)) {
        const int k = c + 2;
        if (IsSlider(k)) {
            next = k - 1;
        } else {
            int r = k;
            if (m_entries[k].snapshot != m_entries[k - 2].snapshot)
                --r;
            if (m_entries[r].snapshot != m_entries[r - 1].snapshot)
                ++r;
            next = r;
        }
    }
    const bool atEnd = next >= m_last;
    m_current = atEnd ? m_last : next;
    return atEnd;
}
