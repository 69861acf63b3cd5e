/*
 * A horizontal slider in which a left click in the groove, outside the handle, jumps straight to
 * that point. The jump is reported as sliderMoved followed by sliderReleased, then the press goes
 * on to QSlider.
 */
#include "player/MySliderCtrl.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

CMySliderCtrl::CMySliderCtrl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName("slider");
    setFocusPolicy(Qt::StrongFocus);
    // A click beside the handle jumps (below); no page steps.
    setPageStep(0);
}

void CMySliderCtrl::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && groove.contains(at) && !handle.contains(at)) {
        const int half = handle.width() / 2;
        // Travel excludes half a handle at each end. With a 200-pixel groove and a 20-pixel
        // handle, width is 180. A click 100 pixels in gives x = 90, which is 500 on a 0..1000
        // range.
        const int width = groove.width() - 2 * half;
        if (width > 0) {
            const int x = std::clamp(at.x() - groove.left() - half, 0, width);
            const int position = minimum() + (maximum() - minimum()) * x / width;
            setSliderPosition(position);
            // Tell the panel as a move of the thumb to that point.
            emit sliderMoved(position);
            emit sliderReleased();
        }
    }
    // Called in every case, so dragging the handle and other buttons keep their usual handling.
    QSlider::mousePressEvent(event);
}
