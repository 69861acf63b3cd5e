/*
 * A view widget with a grey fill that hands each paint to the play panel with its whole rectangle;
 * without a panel only the fill shows.
 */
#include "player/SurVideo2.h"

#include "player/PlayPanel.h"

#include <QPainter>

CSurVideo2::CSurVideo2(QWidget* parent, CPlayPanel* panel) : QWidget(parent), m_panel(panel) {
    setObjectName("view");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(100, 100, 100));
    setPalette(palette);
    setCursor(Qt::ArrowCursor);
}

void CSurVideo2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_panel)
        m_panel->PaintView(painter, rect());
}
