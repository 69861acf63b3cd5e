#pragma once
// A push button drawn from bitmaps (normal, pressed, hover), shaped by a mask bitmap: the mask's
// black shape is the button, what lies outside it is cut away (a widget mask), unless the button is
// rectangular. A label enclosed in the shape belongs to the button: the bottom panel's faces serve
// as their own masks, and a click on the label is where a person clicks. It posts WM_APP+3 to its parent
// window with lParam = its id and wParam 1 (left button pressed inside), 2 (released inside: the click) or 3
// (right button pressed).

#include "platform/WinTypes.h"

#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QWidget>

class CMyButton : public QWidget {
    Q_OBJECT
public:
    explicit CMyButton(const QString& tooltip);

    BOOL Create(QWidget* parent, UINT normal, UINT pressed, UINT hover, UINT mask, int x, int y, int id,
                BOOL rectangular);
    int Id() const { return m_id; }
    // 0 normal, 1 pressed, 2 hover.
    int State() const { return m_state; }
    // The part of the button that takes the mouse, in its own coordinates.
    const QRegion& HitRegion() const { return m_region; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawState(int state);
    void Notify(WPARAM what);

    QString m_tooltip;
    QPixmap m_faces[3];
    QRegion m_region;
    int m_id = 0;
    int m_state = 0;
    // A face drawn for a state; any other paint shows the normal face.
    bool m_drawingState = false;
};

// Black pixels of the image (within size) as a region (black false: the other pixels).
QRegion RegionOfPixels(const QImage& image, const QSize& size, bool black);
// The black shape of a mask (within size) with all it encloses: what is not black and reaches the
// image's edge without crossing black is cut away.
QRegion ShapeOfMask(const QImage& image, const QSize& size);
