/*
 * Builds the preset grid text once and parses it into a process-wide table of atomic pan and tilt
 * pairs, which Get reads back by index.
 */
#include "head/PresetTable.h"

#include "common/Helpers.h"

#include <atomic>

namespace {

struct Entry {
    std::atomic<int> pan{0};
    std::atomic<int> tilt{0};
};

Entry g_table[PresetTable::kCount];

std::string MakeGrid() {
    std::string text;
    for (int k = 0; k < PresetTable::kCount; ++k)
        text += std::to_string(10 * (k % 15) - 70) + ":" + std::to_string(10 * (k / 15) - 50) + "|";
    return text;
}

} // namespace

namespace PresetTable {

const std::string& GridText() {
    static const std::string grid = MakeGrid();
    return grid;
}

// Pieces are taken in order between bars; the first missing bar ends the parse and leaves later
// entries unchanged, while a piece without a colon still uses up its index.
void Parse(const std::string& text) {
    std::size_t at = 0;
    for (int k = 0; k < kCount; ++k) {
        const std::size_t bar = text.find('|', at);
        if (bar == std::string::npos)
            return;
        const std::string piece = text.substr(at, bar - at);
        at = bar + 1;
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos)
            continue;
        g_table[k].pan = AtoiSigned(piece.substr(0, colon));
        g_table[k].tilt = AtoiSigned(piece.substr(colon + 1));
    }
}

void Fill() {
    Parse(GridText());
}

bool Get(int index, int& pan, int& tilt) {
    if (index < 0 || index >= kCount) {
        pan = tilt = 0;
        return false;
    }
    // Pan and tilt are two separate atomic loads.
    pan = g_table[index].pan;
    tilt = g_table[index].tilt;
    return true;
}

} // namespace PresetTable
