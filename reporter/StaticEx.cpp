/*
 * Paints a QWidget as a static control. Each setter stores its value and, unless told not to
 * redraw, asks for a repaint. paintEvent draws the background and then either the icon or the text
 * from those fields.
 */
#include "reporter/StaticEx.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

// Both colours are read from the palette once, at construction, so later palette changes do not
// reach them.
CStaticEx::CStaticEx(QWidget* parent)
    : QWidget(parent), m_textColour(palette().color(QPalette::ButtonText)),
      m_background(palette().color(QPalette::Button)) {}

void CStaticEx::SetBkColor(const QColor& colour, bool redraw) {
    m_background = colour;
    if (redraw)
        update();
}

void CStaticEx::SetTextOffset(int x, int y) {
    m_offset = QPoint(x, y);
    update();
}

void CStaticEx::SetIcon(const QIcon& icon, bool redraw) {
    m_icon = icon;
    if (redraw)
        update();
}

void CStaticEx::SetText(const QString& text) {
    m_text = text;
    update();
}

void CStaticEx::SetAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

void CStaticEx::SetSingleLine(bool singleLine) {
    m_singleLine = singleLine;
    update();
}

void CStaticEx::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    // An icon replaces the text entirely; the text is not drawn while an icon is set.
    if (!m_icon.isNull()) {
        int size = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
        QRect target(0, 0, size, size);
        target.moveCenter(rect().center());
        m_icon.paint(&painter, target);
        return;
    }
    painter.setPen(m_textColour);
    QRect area = rect().translated(m_offset);
    // Only the horizontal bits of the stored alignment are kept; the vertical placement always
    // comes from the single-line setting.
    int flags = static_cast<int>(m_alignment & Qt::AlignHorizontal_Mask);
    flags |= m_singleLine ? (Qt::AlignVCenter | Qt::TextSingleLine) : (Qt::AlignTop | Qt::TextWordWrap);
    painter.drawText(area, flags, m_text.left(1024));
}
