/*
 * Shows the upload's progress while a CUploadThread sends the report. The constructor builds the
 * dialog, attaches a message window whose id goes into the job, and starts the thread. The thread
 * reports back through messages that WindowProc turns into progress or the end of the dialog.
 * Cancelling asks for confirmation, and m_asking holds back any ending that arrives while that
 * question is open until OnAbort has seen the answer.
 */
#include "reporter/UploadProgressDlg.h"

#include "platform/MessageBox.h"
#include "reporter/ReportMessages.h"

#include <QCloseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

CUploadProgressDlg::CUploadProgressDlg(std::vector<ReportFile> files, CSystemInfo items, bool sendSystemInfo,
                                       const MakerSite& site, QWidget* parent)
    : QDialog(parent) {
    setObjectName("202");
    setWindowTitle("Sending Report To Developer...");
    auto* layout = new QVBoxLayout(this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("1010");
    m_progress->setRange(1, 100);
    m_progress->setValue(1);
    layout->addWidget(m_progress);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("1011");
    cancel->setAutoDefault(false);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, this, [this] { OnAbort(); });
    setFixedSize(320, 90);

    // The thread receives only this window's id, not the dialog, and posts its messages to it.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    CUploadThread::Job job;
    job.files = std::move(files);
    job.items = std::move(items);
    job.sendSystemInfo = sendSystemInfo;
    job.window = m_window.Id();
    job.site = site;
    m_thread.SetJob(std::move(job));
    m_thread.Start();
}

CUploadProgressDlg::~CUploadProgressDlg() {
    // No thread's message may reach a dialog that is going; the thread ends by its own destructor.
    m_window.Detach();
}

LRESULT CUploadProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_REPORT_PROGRESS:
        // The value is clamped to the bar's range of 1 to 100.
        m_progress->setValue(static_cast<int>(std::clamp<WPARAM>(wParam, 1, 100)));
        break;
    case WM_REPORT_FAILED:
        m_failed = true;
        if (!m_asking)
            done(kNotSent);
        break;
    // WM_CLOSE from the thread marks the report as sent, and the dialog then ends with IDCANCEL.
    case WM_CLOSE:
        m_sent = true;
        if (!m_asking)
            done(IDCANCEL);
        break;
    default:
        break;
    }
    return 0;
}

void CUploadProgressDlg::closeEvent(QCloseEvent* event) {
    // The window is never closed directly; a close request goes through the same confirmation as
    // Cancel.
    event->ignore();
    OnAbort();
}

void CUploadProgressDlg::OnAbort() {
    if (m_asking || m_sent || m_failed)
        return;
    m_asking = true;
    int answer = platform::MessageBox(m_window.Id(), "Are you sure you want to abort uploading the report?",
                                      "Warning", MB_YESNO | MB_ICONWARNING);
    m_asking = false;
    // The thread may have finished while the question was open; its result wins over the user's
    // answer.
    if (m_sent) {
        done(IDCANCEL);
        return;
    }
    if (m_failed) {
        done(kNotSent);
        return;
    }
    if (answer != IDYES)
        return;
    DWORD exitCode = 0;
    m_thread.Stop(exitCode, -1);
    // A thread that got its success before it saw the stop did send the report.
    done(exitCode == 0 ? IDCANCEL : kNotSent);
}
