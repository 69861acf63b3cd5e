#pragma once
// The rows of a frame as they were before a frame callback drew into them. Grabs of the untouched
// picture copy the drawn frame and put these rows back, so a callback that draws a gauge costs a copy
// of the gauge's rows per frame instead of the whole frame; the whole picture is put together only
// when someone grabs it.

#include "platform/WinTypes.h"

#include <cstddef>
#include <vector>

namespace capturio {

class CKeptRows {
public:
    // The frame the callback is given (bottom-up rows, width * 3 bytes each); a null frame keeps
    // nothing (a callback whose drawing nobody needs to undo).
    CKeptRows(const BYTE* frame, int width, int height);

    // Call before the first write into a row (0 is the first row in memory); later calls for the
    // same row, and rows outside the frame, do nothing.
    void Keep(int row) {
        if (m_frame && row >= 0 && row < m_height && !m_kept[static_cast<std::size_t>(row)])
            KeepRow(row);
    }
    // Every row: for a callback that does not say where it draws.
    void KeepAll();
    bool Empty() const { return m_rows.empty(); }
    // Puts the kept rows back over a copy of the drawn frame of the same size.
    void Restore(BYTE* pixels) const;

private:
    void KeepRow(int row);

    const BYTE* m_frame;
    int m_height;
    std::size_t m_rowBytes;
    std::vector<bool> m_kept;
    std::vector<int> m_rows;
    std::vector<BYTE> m_bytes;
};

} // namespace capturio
