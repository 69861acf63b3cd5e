#pragma once
// A push button drawn from bitmaps (normal, pressed, hover), shaped by a mask bitmap: the mask's
// black pixels are the button, the rest is cut away (a widget mask), unless the button is
// rectangular. It posts WM_APP+3 to its parent window with lParam = its id and wParam 1 (left
// button pressed inside), 2 (released inside: the click) or 3 (right button pressed).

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

// Black pixels of the image (within size) as a region.
QRegion RegionOfPixels(const QImage& image, const QSize& size, bool black);
