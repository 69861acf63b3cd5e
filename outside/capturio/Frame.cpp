/*
 * Allocates the pixels once at the made size. Shrink lowers the visible size within that buffer,
 * and Restore returns it to the made size.
 */
#include "outside/capturio/Frame.h"

namespace capturio {

CFrame::CFrame(int width, int height)
    : m_madeWidth(width), m_madeHeight(height), m_width(width), m_height(height),
      m_pixels(new BYTE[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3]) {}

bool CFrame::Shrink(int width, int height) {
    // Compares byte counts, not sides: a frame made 640x480 accepts Shrink(800, 300), since 720000
    // ≤ 921600.
    if (width <= 0 || height <= 0 ||
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 >
            static_cast<std::size_t>(m_madeWidth) * static_cast<std::size_t>(m_madeHeight) * 3)
        return false;
    m_width = width;
    m_height = height;
    return true;
}

void CFrame::Restore() {
    m_width = m_madeWidth;
    m_height = m_madeHeight;
}

} // namespace capturio
