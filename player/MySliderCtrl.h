#pragma once
// CMySliderCtrl: the position slider. A click in its channel beside the handle jumps there at once;
// dragging the handle works as usual.

#include <QSlider>

class CMySliderCtrl : public QSlider {
    Q_OBJECT
public:
    explicit CMySliderCtrl(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
