/*
 * Opens the frame-sharing block by name and sizes it for a frame.
 */
#include "camera/ScreenShotTaker.h"

#include <algorithm>

BOOL CScreenShotTaker::Create(const std::string& prefix, HWND, std::size_t size) {
    Close();
    if (m_mapping.Create(prefix + kNameSuffix, size) != ERROR_SUCCESS) {
        Close();
        return FALSE;
    }
    return TRUE;
}

BOOL CScreenShotTaker::Close() {
    m_mapping.Close();
    return TRUE;
}

std::size_t CScreenShotTaker::BlockSizeFor(int width, int height) {
    const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    const std::size_t h = static_cast<std::size_t>(std::max(height, 0));
    // Negative sizes count as 0. For example, 1024 x 768 gives 40 + 2359296 + 4 = 2359340, exactly
    // the minimum.
    return std::max(kMinimumSize, 40 + w * h * 3 + 4);
}
