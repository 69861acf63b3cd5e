#pragma once
// CTrayIconPosition: where the tray icon is on the screen, for the balloon to point at: the icon's
// own rectangle when the desktop has a tray and tells it, else the bottom-right 150 x 30 pixels of
// the primary screen's work area.

#include <QRect>

class QSystemTrayIcon;

namespace updivo {

class CTrayIconPosition {
public:
    static constexpr int kFallbackWidth = 150;
    static constexpr int kFallbackHeight = 30;

    explicit CTrayIconPosition(const QSystemTrayIcon* icon = nullptr) : m_icon(icon) {}
    QRect Find() const;

private:
    const QSystemTrayIcon* m_icon;
};

} // namespace updivo
