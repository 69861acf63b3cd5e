#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/DestroyGridvueDlg.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/TimePanel.h"

#include <QCloseEvent>
#include <QMetaObject>

#include <thread>

void CMyFullScreenWindow::closeEvent(QCloseEvent* event) {
    // The window goes only through the shutdown below, never by the framework's close.
    event->ignore();
    if (!m_destroyed)
        OnClose();
}

void CMyFullScreenWindow::OnClose() {
    if (!m_forcedClose && !CheckRights(IRightsGate::kNoGroup))
        return;
    GotoCaribbean();
    DestroyWindow();
}

BOOL CMyFullScreenWindow::GotoCaribbean() {
    if (m_bottomPanel)
        m_bottomPanel->setEnabled(false);
    m_window.KillTimer(kAutoScanTimer);
    m_autoScanMs = 0;
    TerminateLocalVideos();
    platform::PostMessage(GetSafeHwnd(), WM_APP_DESTROY, 0, 0);
    return TRUE;
}

void CMyFullScreenWindow::TerminateLocalVideos() {
    ILayout* layout = m_parts.layout;
    // The cell list stays as it is until the window goes: the stop thread walks it.
    layout->BeginStopping();
    const int count = layout->GetLocalCellCount();
    if (count > 0) {
        CDestroyGridvueDlg dialog(this, 0, count);
        const HWND progress = dialog.GetSafeHwnd();
        std::thread stopper;
        // The thread starts from inside the dialog's loop, so its last message always finds the
        // loop running. It stops each camera (up to 20.5 s each), then reports the count; the
        // dialog ends at the last report, so the thread is at its end when exec returns and the
        // join below does not wait.
        QMetaObject::invokeMethod(
            &dialog,
            [&stopper, layout, count, progress] {
                stopper = std::thread([layout, count, progress] {
                    for (int i = 0; i < count; ++i) {
                        layout->StopLocalCell(i);
                        platform::SendMessage(progress, WM_DESTROY_PROGRESS, static_cast<WPARAM>(i + 1), 0);
                    }
                });
            },
            Qt::QueuedConnection);
        emit progressDialogShown(&dialog);
        dialog.exec();
        if (stopper.joinable())
            stopper.join();
    }
    layout->CloseRelations();
}

void CMyFullScreenWindow::DestroyWindow() {
    if (m_destroyed)
        return;
    OnDestroy();
    m_destroyed = true;
    m_window.Detach();
    hide();
    emit windowDestroyed();
}

void CMyFullScreenWindow::OnDestroy() {
    m_parts.gate->OnWindowDestroyed();
    m_parts.layout->SaveToRegistry();
    m_parts.layout->CleanUpRLVideoArray();
    delete m_timePanel;
    m_timePanel = nullptr;
    delete m_bottomPanel;
    m_bottomPanel = nullptr;
    if (m_voiceCall) {
        m_voiceCall->EnableVoIp(0);
        m_voiceCall.reset();
    }
}
