#pragma once
// CUploadProgressDlg: "Sending Report To Developer...", modal over the report dialog while its
// CUploadThread sends the report. It ends with IDCANCEL when the thread reports the report sent
// (WM_CLOSE) and with 1011 when the thread failed or the user aborted. The Cancel button (1011),
// Escape and closing the window all ask "Are you sure you want to abort uploading the report?";
// Yes stops the thread and waits for its end (see UploadThread.h: a step, or a box asked for just
// before the stop). A success that arrives while the question is open wins over the answer.

#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "reporter/MakerSite.h"
#include "reporter/UploadThread.h"

#include <QDialog>

class QProgressBar;
class QPushButton;

class CUploadProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNotSent = 1011;

    CUploadProgressDlg(std::vector<ReportFile> files, CSystemInfo items, bool sendSystemInfo,
                       const MakerSite& site, QWidget* parent = nullptr);
    ~CUploadProgressDlg() override;

    HWND Window() const { return m_window.Id(); }
    // The thread reported the report sent (its WM_CLOSE arrived).
    bool ReportSent() const { return m_sent; }

    void accept() override {} // IDOK does nothing
    void reject() override { OnAbort(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    void OnAbort();

    platform::CMessageWindow m_window;
    CUploadThread m_thread;
    QProgressBar* m_progress = nullptr;
    bool m_asking = false;
    bool m_sent = false;
    bool m_failed = false;
};
