/*
 * The display window's behaviour. A resize, whether Qt's resizeEvent or a WM_SIZE posted to its
 * message-layer id, runs OnSize: it centres the video child, sets the shared clip offsets, moves
 * the gauge origin, repaints and, with automatic zoom on, asks the zoom manager for
 * AutomaticZoom's fit. Painting fills black and, without video, hides the video child and writes
 * the message in red, then outlines the zoomed capture area. Focus changes pass focus to the
 * visible video child, and a close is refused and posted to the owner as XBUTTON_CLICKED.
 */
#include "camera/LumivueWnd.h"

#include "camera/OcelApp.h"
#include "camera/RegisteredMessages.h"
#include "head/PTZCrossbar.h"
#include "head/TrackOverlay.h"
#include "outside/capturio/Capvid.h"
#include "platform/Messages.h"

#include <QCloseEvent>
#include <QPainter>

#include <algorithm>

std::atomic<int> g_clipOffsetX{0};
std::atomic<int> g_clipOffsetY{0};

CLumivueWnd::CLumivueWnd(IDisplayOwner* owner) : QWidget(nullptr, Qt::Window), m_owner(owner) {
    setWindowTitle("Lumivue");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
    resize(352, 288);
    // The message-layer callback acts only on WM_SIZE_MESSAGE and answers every message with 0.
    m_window.Attach(this, [this](UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_SIZE_MESSAGE)
            OnSize();
        return 0;
    });
}

CLumivueWnd::~CLumivueWnd() = default;

int CLumivueWnd::Show(int flag) {
    setVisible(flag != 0);
    return 1;
}

void CLumivueWnd::OnSize() {
    const QRect own = rect();
    if (QWidget* child = m_videoChild.data()) {
        const QSize size = child->size();
        child->move((own.width() - size.width()) / 2, (own.height() - size.height()) / 2);
        // A 400-wide child in a 352-wide window is moved to x = (352 - 400) / 2 = -24, and the
        // offset is 48 / 2 + 1 = 25.
        g_clipOffsetX = size.width() > own.width() ? (size.width() - own.width()) / 2 + 1 : 0;
        g_clipOffsetY = size.height() > own.height() ? (size.height() - own.height()) / 2 + 1 : 0;
    } else {
        g_clipOffsetX = 0;
        g_clipOffsetY = 0;
    }
    // The motion gauge is drawn from where the visible part of the picture begins.
    SetGaugeOrigin(g_clipOffsetX, g_clipOffsetY);
    update();
    FitZoom();
}

float AutomaticZoom(const QSize& display, const QSize& capture, const QSize& window) {
    // An empty display or capture size gives 100, no zoom change in percent.
    if (display.isEmpty() || capture.isEmpty())
        return 100.0f;
    const float scale =
        std::min({static_cast<float>(display.width()) / static_cast<float>(capture.width()),
                  static_cast<float>(display.height()) / static_cast<float>(capture.height()), 1.0f});
    // Display 640 x 480, capture 320 x 240 and window 352 x 288: scale is min(2, 2, 1) = 1, fitX =
    // 352 * 100 / 640 = 55, fitY = 288 * 100 / 480 = 60, so the result is 55.
    const int fitX = window.width() < display.width() ? window.width() * 100 / display.width() : 100;
    const int fitY = window.height() < display.height() ? window.height() * 100 / display.height() : 100;
    return static_cast<float>(std::min(fitX, fitY)) * scale;
}

void CLumivueWnd::FitZoom() {
    CCapvid* capvid = m_owner ? m_owner->DisplayCapture() : nullptr;
    // The zoom is left as it is unless there is a capture, automatic zoom is on, a zoom manager
    // exists and both sizes can be read.
    if (!capvid || !m_owner->AutomaticZoomOn())
        return;
    COcelApp* app = CurrentApp();
    CPTZCrossbar* zoom = app ? app->ZoomManager() : nullptr;
    int displayWidth = 0, displayHeight = 0, captureWidth = 0, captureHeight = 0;
    if (!zoom || !capvid->GetVideoDisplaySize(&displayWidth, &displayHeight) ||
        !capvid->GetVideoDriverSize(&captureWidth, &captureHeight))
        return;
    zoom->ZoomTo(
        AutomaticZoom(QSize(displayWidth, displayHeight), QSize(captureWidth, captureHeight), size()));
}

void CLumivueWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize();
}

void CLumivueWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_owner && m_owner->IsVideoMissing()) {
        // The child is only hidden here; nothing in this window shows it again.
        if (m_videoChild)
            m_videoChild->hide();
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(m_message));
    }
    CCapvid* capvid = m_owner ? m_owner->DisplayCapture() : nullptr;
    int captureWidth = 0, captureHeight = 0;
    if (capvid && capvid->GetVideoDriverSize(&captureWidth, &captureHeight)) {
        // The capture size times the zoom factor, clipped to the window and centred. For example,
        // 320 at factor 1.5 gives 480, which is clipped to a width of 352.
        int w = std::min(static_cast<int>(static_cast<float>(captureWidth) * m_zoomFactor), width());
        int h = std::min(static_cast<int>(static_cast<float>(captureHeight) * m_zoomFactor), height());
        QRect area((width() - w) / 2, (height() - h) / 2, w, h);
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.setBrush(QBrush(QColor(50, 50, 50), Qt::BDiagPattern));
        // The rectangle is shrunk by one pixel because drawRect's outline covers its right and
        // bottom edge.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
}

void CLumivueWnd::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void CLumivueWnd::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    GiveFocusToVideo();
}

void CLumivueWnd::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    GiveFocusToVideo();
}

void CLumivueWnd::GiveFocusToVideo() {
    // Runs on both focus in and focus out, so the video child takes focus whenever it is shown and
    // lacks it.
    if (m_videoChild && m_videoChild->isVisible() && !m_videoChild->hasFocus())
        m_videoChild->setFocus(Qt::OtherFocusReason);
}

void CLumivueWnd::closeEvent(QCloseEvent* event) {
    // Where this window stands on its own (no cell embeds it), closing it ends the camera as the
    // close button of the main window does.
    event->ignore();
    if (m_owner)
        platform::PostMessage(m_owner->CloseTarget(), RegMsg("XBUTTON_CLICKED"), 0, 0);
}
