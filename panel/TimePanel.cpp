/*
 * Keeps the clock strip on the parent's right edge and repainted each second. Create sets a black
 * background and starts a 1000 ms timer, and Reposition anchors the current size to the top or
 * bottom corner. Each paint either grows the widget to fit the text and returns, or draws the text
 * with a grey border on its two inner sides. Reposition has to be called again when the parent
 * resizes or the mode changes.
 */
#include "panel/TimePanel.h"

#include "common/Clock.h"
#include "panel/ClockText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimerEvent>

void CTimePanel::Create(QWidget* parent) {
    setParent(parent);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setCursor(Qt::ArrowCursor);
    // Starts at 10 by 10 so the first paint grows it to the text.
    setGeometry(0, 0, 10, 10);
    show();
    Reposition();
    m_timer.start(1000, this);
}

void CTimePanel::Reposition() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    QRect r = geometry();
    // The parent's client area: a scroll bar along its right edge stays free.
    const QRect client = parent->contentsRect();
    r.moveRight(client.right());
    // A mode other than 0 or 1 leaves the vertical position as it is.
    if (m_mode == 0)
        r.moveTop(0);
    else if (m_mode == 1)
        r.moveBottom(client.bottom());
    setGeometry(r);
    update();
}

QString CTimePanel::CurrentText() const {
    return QString::fromStdString(FormatClockText(TheClock().NowLocal()));
}

void CTimePanel::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        update();
}

void CTimePanel::paintEvent(QPaintEvent*) {
    const QString text = CurrentText();
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text);
    const int textHeight = metrics.height();
    // Grow to fit: leftwards, and downwards in mode 0 or upwards in mode 1.
    QRect r = geometry();
    bool grown = false;
    // Example: text 80 pixels wide needs width 86, and the left edge moves so the right edge stays
    // put.
    if (r.width() < textWidth + 6) {
        r.setLeft(r.right() + 1 - (textWidth + 6));
        grown = true;
    }
    if (r.height() < textHeight + 2) {
        // Mode 1 keeps the bottom edge and grows upward; other modes keep the top edge.
        if (m_mode == 1)
            r.setTop(r.bottom() + 1 - (textHeight + 2));
        else
            r.setBottom(r.top() + textHeight + 2 - 1);
        grown = true;
    }
    if (grown) {
        // The next paint draws at the new size.
        setGeometry(r);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(QPoint(3, 1 + metrics.ascent()), text);
    painter.setPen(QColor(100, 100, 100));
    const QRect c = rect();
    // The grey lines run along the two sides facing into the window.
    if (m_mode == 1) {
        painter.drawLine(c.bottomLeft(), c.topLeft());
        painter.drawLine(c.topLeft(), c.topRight());
    } else {
        painter.drawLine(c.topLeft(), c.bottomLeft());
        painter.drawLine(c.bottomLeft(), c.bottomRight());
    }
}
