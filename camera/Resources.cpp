/*
 * Builds the program's bitmaps, cursors and icons in memory from their resource numbers, with no
 * image data loaded.
 */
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
        // The shape bitmap is solid magenta and the background bitmap is solid black.
        image.fill(id == IDB_MAIN_SHAPE ? QColor(255, 0, 255) : QColor(0, 0, 0));
        return QPixmap::fromImage(image);
    }
    default:
        return {};
    }
}

QCursor LoadCursorResource(UINT id) {
    switch (id) {
    case IDC_PRESS:
        return QCursor(Qt::ClosedHandCursor);
    case IDC_DRAG:
        return QCursor(Qt::SizeAllCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

QIcon LoadIconResource(UINT id) {
    QColor colour;
    switch (id) {
    case IDI_TRACKING:
        colour = QColor(44, 103, 145);
        break;
    // IDI_MAIN has the same number as IDI_NO_CAMERA, so it also yields the grey icon.
    case IDI_NO_CAMERA:
        colour = QColor(128, 128, 128);
        break;
    case IDI_CAMERA:
        colour = QColor(0, 160, 0);
        break;
    // Any other number gives a null icon, whereas the cursor loader falls back to the arrow.
    default:
        return {};
    }
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    return QIcon(QPixmap::fromImage(image));
}
