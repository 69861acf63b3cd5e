#pragma once
// "Please wait..." while the cameras stop at shutdown: a progress bar from low to high, moved by
// message 1299 (wParam = position) from the stop thread; the dialog ends itself at high. It has no
// caption and cannot be dismissed: it ends only when every camera is stopped.

#include "platform/MessageWindow.h"

#include <QDialog>

class QProgressBar;

class CDestroyGridvueDlg : public QDialog {
    Q_OBJECT
public:
    CDestroyGridvueDlg(QWidget* owner, int low, int high);

    HWND GetSafeHwnd() const { return m_window.Id(); }
    int Position() const;
    void reject() override {}

signals:
    void positionChanged(int position);

private:
    LRESULT OnProgress(WPARAM position);

    QProgressBar* m_bar = nullptr;
    int m_high = 0;
    platform::CMessageWindow m_window;
};
