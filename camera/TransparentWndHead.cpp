// Head control's window methods: the head settings to and from the engine, the colour box as an RGB
// colour, the look and home moves, the tracking speed and box and the motion-threshold hint, each
// handed to CTrackingControl (camera/TrackingControl.h); the panorama and menu buttons, and the
// filter that hands the keys of the camera's own windows to PreTranslateMessage first.
#include "camera/TransparentWnd.h"

#include "camera/LumivueWnd.h"
#include "camera/TrackingControl.h"
#include "camera/WDMVideo.h"
#include "camera/WndFullscreen.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

void CTransparentWnd::LoadHeadSettings() {
    m_trackingControl->LoadHeadSettings();
}

void CTransparentWnd::SaveHeadSettings() {
    m_trackingControl->SaveHeadSettings();
}

void CTransparentWnd::HsvToRgb(std::int16_t hue, BYTE saturation, BYTE value, BYTE* red, BYTE* green,
                               BYTE* blue) {
    CTrackingControl::HsvToRgb(hue, saturation, value, red, green, blue);
}

LRESULT CTransparentWnd::OnLookLeft(WPARAM mode, LPARAM) {
    return m_trackingControl->OnLookLeft(mode);
}

LRESULT CTransparentWnd::OnLookRite(WPARAM mode, LPARAM) {
    return m_trackingControl->OnLookRite(mode);
}

LRESULT CTransparentWnd::OnLookDown(WPARAM mode, LPARAM) {
    return m_trackingControl->OnLookDown(mode);
}

LRESULT CTransparentWnd::OnLookUp(WPARAM mode, LPARAM) {
    return m_trackingControl->OnLookUp(mode);
}

LRESULT CTransparentWnd::GoHome(WPARAM, LPARAM) {
    return m_trackingControl->GoHome();
}

LRESULT CTransparentWnd::OnTrackBox(WPARAM, LPARAM) {
    return m_trackingControl->OnTrackBox();
}

LRESULT CTransparentWnd::OnTrackSlow(WPARAM, LPARAM) {
    return m_trackingControl->OnTrackSlow();
}

LRESULT CTransparentWnd::OnTrackFast(WPARAM, LPARAM) {
    return m_trackingControl->OnTrackFast();
}

LRESULT CTransparentWnd::OnPanoramaBtnClicked(WPARAM, LPARAM) {
    const BOOL wasTracking = IsTracking();
    if (wasTracking)
        EnableTracking(0);
    const bool box = GetDWord("Tracking\\DrawBox") != 0;
    if (box)
        OnTrackBox();
    HeadFeatures().ShowPanoramaDialog(m_parentWindow);
    if (box)
        OnTrackBox();
    if (wasTracking)
        EnableTracking(1);
    return 0;
}

LRESULT CTransparentWnd::OnLogoButtonClicked(WPARAM, LPARAM) {
    HeadFeatures().ShowMainMenu(QCursor::pos());
    return 0;
}

CMotionThresholdSettingEnableDlg* CTransparentWnd::MotionThresholdDialog() const {
    return m_trackingControl->MotionThresholdDialog();
}

void CTransparentWnd::KeepMotionThresholdDialog(CMotionThresholdSettingEnableDlg* dialog) {
    m_trackingControl->KeepMotionThresholdDialog(dialog);
}

LRESULT CTransparentWnd::OnCloseMtsed(WPARAM, LPARAM) {
    return m_trackingControl->OnCloseMtsed();
}

BOOL CTransparentWnd::PreTranslateMessage(UINT message, WPARAM virtualKey, bool control, bool shift) {
    return m_trackingControl->PreTranslateMessage(message, virtualKey, control, shift);
}

bool CTransparentWnd::OwnsKeysOf(const QWidget* window) const {
    return window && (window == this || window == GetDisplayWindow() || window == GetFullScreenWindow());
}

bool CTransparentWnd::eventFilter(QObject* watched, QEvent* event) {
    // One press is delivered to the window system's window, then to the focus widget and on to its
    // parents while they ignore it: it counts once, at the focus widget (the window without one).
    // Only keys typed into the camera's own windows are the camera's: a dialog's field keeps its
    // arrows, Home, End and Backspace.
    const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
    auto* widget = isKey ? qobject_cast<QWidget*>(watched) : nullptr;
    QWidget* target = QApplication::focusWidget();
    if (!widget || widget != (target ? target : widget->window()) || !OwnsKeysOf(widget->window()))
        return CTransparentWindow::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        PreTranslateMessage(WM_KEYDOWN, CTrackingControl::VirtualKeyOf(*key),
                            (key->modifiers() & Qt::ControlModifier) != 0,
                            (key->modifiers() & Qt::ShiftModifier) != 0);
    }
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            PreTranslateMessage(WM_KEYUP, CTrackingControl::VirtualKeyOf(*key), false, false);
    }
    return CTransparentWindow::eventFilter(watched, event);
}
