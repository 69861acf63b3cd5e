// CTransparentWnd: what the remote users' handlers ask of the main window (IRemoteCommandWindow),
// handed to the remote sessions (CRemoteSessions, camera/RemoteSessions.h); the substitute pictures.

#include "camera/TransparentWnd.h"

#include "camera/OcelApp.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <filesystem>

BOOL CTransparentWnd::GuestsAllowed() {
    return m_sessions->GuestsAllowed();
}

DWORD CTransparentWnd::GetTalkEnabled() {
    return m_sessions->GetTalkEnabled();
}

void CTransparentWnd::SetTalkEnabled(DWORD value) {
    m_sessions->SetTalkEnabled(value);
}

std::string CTransparentWnd::GetWebRoot() {
    return m_windowSettings.WebRoot();
}

std::string CTransparentWnd::GetInstanceName() {
    return CurrentInstanceName();
}

void CTransparentWnd::ProvideRemoteImages() {
    // The click moves copy these over a viewer's picture: errmsg the camera is busy (tracking or
    // the guard tour), errmsg2 it has no video, errmsg3 the viewer may not move it. Pictures only:
    // no text, so no font is needed.
    const std::string folder = GetWebRoot() + "/Remote/Images/";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    struct Picture {
        const char* name;
        QColor background;
        QColor mark;
        bool cross;
    };
    const Picture pictures[] = {{"errmsg.jpg", QColor(60, 60, 60), QColor(230, 160, 30), false},
                                {"errmsg2.jpg", QColor(0, 0, 0), QColor(200, 200, 200), false},
                                {"errmsg3.jpg", QColor(60, 60, 60), QColor(210, 40, 40), true}};
    for (const Picture& p : pictures) {
        const std::string path = folder + p.name;
        if (std::filesystem::exists(path, ignored))
            continue;
        QImage image(320, 240, QImage::Format_RGB888);
        image.fill(p.background);
        QPainter painter(&image);
        painter.setPen(QPen(p.mark, 12));
        if (p.cross) {
            painter.drawLine(100, 60, 220, 180);
            painter.drawLine(220, 60, 100, 180);
        } else {
            painter.drawRect(100, 60, 120, 120);
        }
        painter.end();
        image.save(QString::fromStdString(path), "JPEG", 75);
    }
}
