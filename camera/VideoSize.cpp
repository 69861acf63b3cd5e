/*
 * Builds the camera's size list from the driver's sizes, and adds each standard display size the
 * driver lacks by showing a larger capture at that size. It also looks up a display size in the
 * list and places a frame in the video area.
 */
#include "camera/VideoSize.h"

#include <algorithm>

namespace {

void SortByArea(std::vector<CVideoSize>& list) {
    // The sort is stable, so sizes of equal area keep the driver's order.
    std::stable_sort(list.begin(), list.end(), [](const CVideoSize& a, const CVideoSize& b) {
        return a.DisplayArea() > b.DisplayArea();
    });
}

} // namespace

std::vector<CVideoSize> BuildVideoSizeList(const SIZE* sizes, int count) {
    std::vector<CVideoSize> list;
    for (int i = 0; sizes && i < count; ++i)
        list.emplace_back(sizes[i].cx, sizes[i].cy, sizes[i].cx, sizes[i].cy);
    SortByArea(list);
    static constexpr SIZE kPreferred[] = {{640, 480}, {320, 240}, {160, 120}};
    for (const SIZE& preferred : kPreferred) {
        // Walks from the smallest entry upward. With driver sizes 800 x 600 and 160 x 120, 640 x
        // 480 skips 160 x 120 and takes 800 x 600 as its capture size. Then 320 x 240 first meets
        // the new 640 x 480 entry and also captures at 800 x 600.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->m_displayWidth == preferred.cx && it->m_displayHeight == preferred.cy)
                break;
            if (it->m_displayWidth < preferred.cx && it->m_displayHeight < preferred.cy)
                continue;
            list.emplace_back(it->m_captureWidth, it->m_captureHeight, preferred.cx, preferred.cy);
            SortByArea(list);
            break;
        }
    }
    return list;
}

int FindVideoSizeIn(const std::vector<CVideoSize>& list, int displayWidth, int displayHeight) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].m_displayWidth == displayWidth && list[i].m_displayHeight == displayHeight)
            return static_cast<int>(i);
    return -1;
}

QRect VideoRectFor(int width, int height) {
    // A 160 x 120 frame gives a rect at (8, 28); a width above 352 gives a negative left edge.
    const bool small = width <= 176;
    const int referenceWidth = small ? 176 : 352;
    const int referenceHeight = small ? 144 : 288;
    return QRect((referenceWidth - width) / 2, (referenceHeight - height) / 2 + 16, width, height);
}
