#pragma once
// The preset grid: 165 positions of the head in whole degrees, 11 rows of tilt (-50 to 50 by 10),
// each of 15 columns of pan (-70 to 70 by 10); index k is pan 10 * (k mod 15) - 70, tilt
// 10 * (k div 15) - 50. The grid is kept as text ("pan:tilt|" per entry, rising tilt, then rising
// pan) and parsed into the process-wide table that the guard tour moves by.
//
// The table is written on the UI thread and read by the tour's thread; a refill writes only the
// values the table already holds, and each entry is a pair of atomic ints, so no lock is taken.

#include <string>

namespace PresetTable {

inline constexpr int kCount = 165;

// The grid as text: begins "-70:-50|-60:-50|", ends "60:50|70:50|".
const std::string& GridText();
// Fills the table from a grid text in order; a piece without "|" or ":" leaves its entry as it was.
void Parse(const std::string& text);
// Parse(GridText()).
void Fill();
// The entry's pan and tilt; false (both 0) for an index outside 0 to 164.
bool Get(int index, int& pan, int& tilt);

} // namespace PresetTable
