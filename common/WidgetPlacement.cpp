/*
 * Converts between a widget's state and a WindowPlacement: the restore rectangle with exclusive
 * right and bottom edges, plus a show state of 0 hidden, 1 normal, 2 minimized or 3 maximized.
 */
#include "common/WidgetPlacement.h"

#include <QWidget>

WindowPlacement GetWidgetPlacement(const QWidget* widget) {
    WindowPlacement p;
    const QRect normal =
        widget->isMaximized() || widget->isMinimized() ? widget->normalGeometry() : widget->geometry();
    p.left = normal.left();
    p.top = normal.top();
    // Edges are exclusive: left 10 and width 100 give right 110, which SetWidgetPlacement turns
    // back into width 100.
    p.right = normal.left() + normal.width();
    p.bottom = normal.top() + normal.height();
    p.showCmd = widget->isHidden() ? 0 : widget->isMinimized() ? 2 : widget->isMaximized() ? 3 : 1;
    return p;
}

void SetWidgetPlacement(QWidget* widget, const WindowPlacement& p) {
    widget->setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
    switch (p.showCmd) {
    case 0:
        widget->hide();
        break;
    case 2:
        widget->showMinimized();
        break;
    case 3:
        widget->showMaximized();
        break;
    default:
        widget->showNormal();
        break;
    }
}
