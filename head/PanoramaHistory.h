#pragma once
// The panorama's undo history: 1000 entries of the four slider positions and one snapshot's place.
// An entry with a negative snapshot index is a slider entry; a drag records two snapshot entries (the
// place before and after). A new entry goes to the current index + 1; when that would pass the last
// slot, the oldest entries after entry 0 are dropped (a drag's two together) to make room.

#include <array>

struct PanoramaHistoryEntry {
    // Sliders "Width", "Height", "XCurve", "YCurve" (ids 1074, 1075, 235, 238), -500 .. 500.
    std::array<int, 4> positions{-1000, -1000, -1000, -1000};
    int snapshot = -1000;
    float x = -1000.0f;
    float y = -1000.0f;

    bool IsSliderEntry() const { return snapshot < 0; }
};

class CPanoramaHistory {
public:
    static constexpr int kEntries = 1000;

    // Entry 0 holds the sliders at 0; both indexes are 0.
    CPanoramaHistory();

    int Current() const { return m_current; }
    int Last() const { return m_last; }
    const PanoramaHistoryEntry& Entry(int index) const;
    const PanoramaHistoryEntry& CurrentEntry() const { return m_entries[m_current]; }

    // A slider entry at the next index: the positions; its snapshot fields keep what the slot holds.
    void AddSliderEntry(const std::array<int, 4>& positions);
    // A snapshot entry at the next index.
    void AddSnapshotEntry(const std::array<int, 4>& positions, int snapshot, float x, float y);

    // Steps back (a drag's two entries count as one step); true when index 0 was reached, which is
    // where the index then stays.
    bool Undo();
    // Steps forward; true when the last index was reached, which is where the index then stays.
    bool Redo();

private:
    // Makes room for the next entry and moves to it.
    PanoramaHistoryEntry& Next();
    // Indexes outside the history count as slider entries, so stepping back from entry 1 reaches 0.
    bool IsSlider(int index) const;

    std::array<PanoramaHistoryEntry, kEntries> m_entries{};
    int m_current = 0;
    int m_last = 0;
};
