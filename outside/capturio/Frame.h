#pragma once
// One picture of the capture: bottom-up rows of 24-bit BGR pixels, width * 3 bytes each, no
// padding. The capture thread fills it and lets the zoom hook and the callback change it; then it
// is handed on as a FramePtr and never changed again, so the current image, the preview and the
// file all read the same bytes without copies of their own.

#include "platform/WinTypes.h"

#include <cstddef>
#include <memory>

namespace capturio {

class CFrame {
public:
    // Throws std::bad_alloc when the pixels cannot be had.
    CFrame(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::size_t Bytes() const {
        return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 3;
    }
    BYTE* Data() { return m_pixels.get(); }
    const BYTE* Data() const { return m_pixels.get(); }

    // A hook that scaled the picture in place may make it smaller, never larger than it was made.
    bool Shrink(int width, int height);
    // Back to the size it was made with (for reuse).
    void Restore();
    int MadeWidth() const { return m_madeWidth; }
    int MadeHeight() const { return m_madeHeight; }

private:
    int m_madeWidth, m_madeHeight;
    int m_width, m_height;
    std::unique_ptr<BYTE[]> m_pixels;
};

using FramePtr = std::shared_ptr<const CFrame>;

} // namespace capturio
