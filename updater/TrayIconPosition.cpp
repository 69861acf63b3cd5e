/*
 * Picks the rectangle a balloon points at, falling back to a corner strip of the work area.
 */
#include "updater/TrayIconPosition.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace updivo {

QRect CTrayIconPosition::Find() const {
    if (m_icon && QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible()) {
        QRect icon = m_icon->geometry();
        if (icon.isValid())
            return icon;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    // right() and bottom() are inclusive, hence +1: a work area spanning x 0..1919 gives x = 1919
    // - 150 + 1 = 1770, ending on the last column.
    return QRect(work.right() - kFallbackWidth + 1, work.bottom() - kFallbackHeight + 1, kFallbackWidth,
                 kFallbackHeight);
}

} // namespace updivo
