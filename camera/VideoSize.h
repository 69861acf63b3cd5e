#pragma once
// CVideoSize: one selectable capture size of the camera (what the driver delivers, what the program
// shows and grabs), and the building of the main window's size list from the driver's sizes.

#include "platform/WinTypes.h"

#include <QRect>

#include <vector>

class CVideoSize {
public:
    CVideoSize() = default;
    CVideoSize(int captureWidth, int captureHeight, int displayWidth, int displayHeight)
        : m_captureWidth(captureWidth), m_captureHeight(captureHeight), m_displayWidth(displayWidth),
          m_displayHeight(displayHeight) {}
    virtual ~CVideoSize() = default;
    CVideoSize(const CVideoSize&) = default;
    CVideoSize& operator=(const CVideoSize&) = default;

    long long DisplayArea() const { return static_cast<long long>(m_displayWidth) * m_displayHeight; }

    int m_captureWidth = 0;
    int m_captureHeight = 0;
    int m_displayWidth = 0;
    int m_displayHeight = 0;
};

// The size list: one entry per driver size (display = capture), sorted by display area, largest
// first, entries of equal area keeping their order. Then, for 640 x 480, 320 x 240 and 160 x 120 in
// turn, a list that lacks the size gains it as a display size over the capture size of the smallest
// entry that is not smaller in both sides; a list holding only smaller entries gains nothing.
std::vector<CVideoSize> BuildVideoSizeList(const SIZE* sizes, int count);

// The index of the entry with that display size, -1 when there is none.
int FindVideoSizeIn(const std::vector<CVideoSize>& list, int displayWidth, int displayHeight);

// Where a frame of width x height lies in the video area: centred in 176 x 144 when it is at most 176
// wide, else in 352 x 288, 16 pixels below the exact centre (halves truncated toward zero).
QRect VideoRectFor(int width, int height);
