/*
 * Bitmap push buttons whose clickable area follows a mask. The two free functions turn an image
 * into a QRegion made of one-pixel-high rectangles, and CMyButton uses that region as both its
 * widget mask and its hit region. Create must succeed first. Mouse events then pick a state (0
 * normal, 1 pressed, 2 hover), DrawState paints that face at once, and Notify posts the press, the
 * click or the right click to the parent's window with the button's id.
 */
#include "panel/MyButton.h"

#include "panel/PanelMessages.h"
#include "panel/PanelResources.h"
#include "platform/MessageWindow.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

// Only the overlap of size and the image counts, and a pixel is black when its RGB bits are all
// zero, whatever its alpha. Example with black true: a row of black, black, white, black gives the
// rectangles (0,y,2,1) and (3,y,1,1).
QRegion RegionOfPixels(const QImage& image, const QSize& size, bool black) {
    // Built once at creation, row by row: runs of selected pixels become one rectangle each.
    QRegion region;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = std::min(size.width(), rgb.width());
    const int height = std::min(size.height(), rgb.height());
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width;) {
            auto selected = [&](int at) { return ((row[at] & 0xFFFFFF) == 0) == black; };
            if (!selected(x)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && selected(end))
                ++end;
            region += QRect(x, y, end - x, 1);
            x = end;
        }
    }
    return region;
}

QRegion ShapeOfMask(const QImage& image, const QSize& size) {
    // Cut away what is not black and reaches the edge without crossing black: the outside of the
    // shape. What lies enclosed in black (a label drawn on the face) stays part of the button.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = std::min(size.width(), rgb.width());
    const int height = std::min(size.height(), rgb.height());
    if (width <= 0 || height <= 0)
        return {};
    auto black = [&](int x, int y) {
        return (reinterpret_cast<const QRgb*>(rgb.constScanLine(y))[x] & 0xFFFFFF) == 0;
    };
    // Holds one flag per pixel, row-major at index y*width+x, for each non-black pixel joined to
    // the border through non-black neighbours. pending is a stack of marked pixels whose four
    // neighbours are still to visit; each pixel is marked at most once.
    std::vector<char> outside(static_cast<std::size_t>(width) * height, 0);
    std::vector<QPoint> pending;
    auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        char& cell = outside[static_cast<std::size_t>(y) * width + x];
        if (cell || black(x, y))
            return;
        cell = 1;
        pending.emplace_back(x, y);
    };
    // Every non-black border pixel seeds the fill. Example: in a 5x5 mask whose border is all
    // black nothing is seeded, so the whole 5x5 square stays; a white corner pixel whose
    // neighbours are black is the only pixel cut away.
    for (int x = 0; x < width; ++x) {
        reach(x, 0);
        reach(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        reach(0, y);
        reach(width - 1, y);
    }
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        reach(p.x() - 1, p.y());
        reach(p.x() + 1, p.y());
        reach(p.x(), p.y() - 1);
        reach(p.x(), p.y() + 1);
    }
    QRegion region;
    for (int y = 0; y < height; ++y) {
        const char* row = outside.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width;) {
            if (row[x]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < width && !row[end])
                ++end;
            region += QRect(x, y, end - x, 1);
            x = end;
        }
    }
    return region;
}

CMyButton::CMyButton(const QString& tooltip) : m_tooltip(tooltip) {}

BOOL CMyButton::Create(QWidget* parent, UINT normal, UINT pressed, UINT hover, UINT mask, int x, int y,
                       int id, BOOL rectangular) {
    // Without the normal face, nothing else is set up and FALSE comes back. The pressed or hover
    // face may be null, and paintEvent then shows the normal face. The widget takes the normal
    // face's size, and the mask is read within that size.
    m_faces[0] = LoadBitmapResource(normal);
    m_faces[1] = LoadBitmapResource(pressed);
    m_faces[2] = LoadBitmapResource(hover);
    if (m_faces[0].isNull())
        return FALSE;
    m_id = id;
    setParent(parent);
    setGeometry(x, y, m_faces[0].width(), m_faces[0].height());
    setCursor(Qt::ArrowCursor);
    setMouseTracking(true);
    setToolTip(m_tooltip);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(68, 68, 68));
    setPalette(palette);
    // A rectangular button hits on its whole rectangle and gets no widget mask. Otherwise one
    // region serves as both mask and hit test, so hover and clicks follow the shape.
    if (rectangular) {
        m_region = QRegion(rect());
    } else {
        m_region = ShapeOfMask(LoadBitmapResource(mask).toImage(), size());
        setMask(m_region);
    }
    show();
    return TRUE;
}

void CMyButton::Notify(WPARAM what) {
    platform::PostMessage(platform::WindowOf(parentWidget()), WM_APP_BUTTON, what, m_id);
}

// m_drawingState is true only during this synchronous repaint, so only this paint shows the
// state's face. Any later paint draws the normal face while m_state keeps its value.
void CMyButton::DrawState(int state) {
    m_state = state;
    m_drawingState = true;
    repaint();
    m_drawingState = false;
}

void CMyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap& face = m_drawingState && !m_faces[m_state].isNull() ? m_faces[m_state] : m_faces[0];
    painter.drawPixmap(0, 0, face);
}

// Holding exactly the left button inside the region gives pressed, while any other button
// combination inside gives hover, and outside gives normal. The button redraws only on a change.
void CMyButton::mouseMoveEvent(QMouseEvent* event) {
    const bool inside = m_region.contains(event->position().toPoint());
    int state;
    if (event->buttons() == Qt::LeftButton)
        state = inside ? 1 : 0;
    else
        state = inside ? 2 : 0;
    if (state != m_state)
        DrawState(state);
}

void CMyButton::leaveEvent(QEvent*) {
    if (m_state == 2)
        DrawState(0);
}

// The right button notifies 3 without drawing. For the left button the pressed face is drawn
// wherever the press lands, but Notify(1) needs the point inside the hit region.
void CMyButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        Notify(3);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (parentWidget())
        parentWidget()->setFocus();
    DrawState(1);
    if (m_region.contains(event->position().toPoint()))
        Notify(1);
}

// The release reaches this widget even after the cursor has left it. So the click (2) is posted
// only for a release point inside the hit region, after any non-normal face is reset.
void CMyButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (m_state != 0)
        DrawState(0);
    if (m_region.contains(event->position().toPoint()))
        Notify(2);
}
