/*
 * Copies frame rows out before a callback draws on them and later writes them over a same-sized
 * copy. Rows are stored packed, in the order they were kept.
 */
#include "outside/capturio/KeptRows.h"

#include <cstring>

namespace capturio {

// Relies on the members' declaration order. m_frame is null for a null frame or a non-positive
// size, which leaves the height and row size at 0 so that nothing is kept.
CKeptRows::CKeptRows(const BYTE* frame, int width, int height)
    : m_frame(width > 0 && height > 0 ? frame : nullptr), m_height(m_frame ? height : 0),
      m_rowBytes(m_frame ? static_cast<std::size_t>(width) * 3 : 0),
      m_kept(static_cast<std::size_t>(m_height)) {}

void CKeptRows::KeepRow(int row) {
    m_kept[static_cast<std::size_t>(row)] = true;
    m_rows.push_back(row);
    const BYTE* from = m_frame + static_cast<std::size_t>(row) * m_rowBytes;
    m_bytes.insert(m_bytes.end(), from, from + m_rowBytes);
}

void CKeptRows::KeepAll() {
    m_bytes.reserve(m_rowBytes * static_cast<std::size_t>(m_height));
    for (int row = 0; row < m_height; ++row)
        Keep(row);
}

void CKeptRows::Restore(BYTE* pixels) const {
    // The i-th stored row goes back to the row index recorded in m_rows[i].
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        std::memcpy(pixels + static_cast<std::size_t>(m_rows[i]) * m_rowBytes,
                    m_bytes.data() + i * m_rowBytes, m_rowBytes);
}

} // namespace capturio
