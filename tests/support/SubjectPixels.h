#pragma once
// What a person sees of the synthetic camera's subject: its colour is hue 205, well saturated, so
// a grab of the screen shows where its video is drawn.

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace corvanta::test {

// Pixels of the subject's colour (hue 205 +- 5, well saturated) in the part of the image within
// area (none when area is empty).
inline int SubjectPixels(const QImage& image, const QRect& area) {
    const QRect within = area.intersected(image.rect());
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.hsvHue() - 205) <= 5 && c.hsvSaturation() > 100 && c.value() > 60 ? 1 : 0;
        }
    return count;
}

// The same in the whole image.
inline int SubjectPixels(const QImage& image) {
    return SubjectPixels(image, image.rect());
}

} // namespace corvanta::test
