#include "camera/Resources.h"

#include <QColor>
#include <QImage>

QPixmap LoadBitmapResource(UINT id) {
    switch (id) {
    case IDB_MAIN_SHAPE:
    case IDB_MAIN_BACKGROUND: {
        // The main window's face is the video window placed in the panel; its own bitmaps are
        // 2 x 2 pixels.
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(id == IDB_MAIN_SHAPE ? QColor(255, 0, 255) : QColor(0, 0, 0));
        return QPixmap::fromImage(image);
    }
    default:
        return {};
    }
}

QCursor LoadCursorResource(UINT id) {
    return id == IDC_PRESS ? QCursor(Qt::ClosedHandCursor) : QCursor(Qt::ArrowCursor);
}
