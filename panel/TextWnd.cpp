/*
 * Draws a bordered one-line caption box: Create stores the id, alignment and colours and shows the
 * widget, and Draw stores the text and repaints at once.
 */
#include "panel/TextWnd.h"

#include <QFont>
#include <QPainter>

BOOL CTextWnd::Create(QWidget* parent, const QRect& rect, int id, int alignment, const QColor& fill,
                      const QColor& border, const QColor& text) {
    m_id = id;
    m_alignment = alignment;
    m_fill = fill;
    m_border = border;
    m_textColour = text;
    setParent(parent);
    setGeometry(rect);
    setCursor(Qt::ArrowCursor);
    show();
    return TRUE;
}

void CTextWnd::Draw(const QString& text) {
    m_text = text;
    repaint();
}

void CTextWnd::paintEvent(QPaintEvent*) {
    // Qt paints widgets double-buffered, so the box is drawn straight.
    QPainter painter(this);
    painter.setPen(m_border);
    painter.setBrush(m_fill);
    // Shrunk by one pixel so the border's right and bottom edges fall on the widget's last pixels,
    // not outside it.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont font("Arial");
    font.setPointSize(8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(m_textColour);
    const Qt::Alignment horizontal = m_alignment == 0  ? Qt::AlignHCenter
                                     : m_alignment > 0 ? Qt::AlignRight
                                                       : Qt::AlignLeft;
    // The 2-pixel inset applies on both sides; TextSingleLine prints line breaks as spaces, and
    // text wider than the box is clipped.
    painter.drawText(rect().adjusted(2, 0, -2, 0), horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                     m_text);
}
