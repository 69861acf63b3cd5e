/*
 * Shows a live status window for a clip being recorded, with a worker thread that refreshes it.
 * The worker thread (CRecDlgThread) wakes every kUpdateMs. On each wake it reads the file's size
 * from disk and works out the time since it started, then queues both texts to the window. The
 * window (CRecDlg) passes the file path to the worker and starts the worker once, when the window
 * is first shown. Stop, Esc and the close box only pass an end time to the owner. The owner later
 * calls Close, which stops the worker before the window is deleted.
 */
#include "recording/RecDlg.h"

#include "common/Clock.h"
#include "platform/MessageBox.h"
#include "recording/RecordingOwner.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <system_error>

CRecDlgThread::CRecDlgThread() {
    m_commandsEnabled = TRUE;
}

CRecDlgThread::~CRecDlgThread() {
    // The handler reads the path, the window and the start time until it ends.
    StopAndWaitForEnd();
}

void CRecDlgThread::SetPath(const std::string& path) {
    std::lock_guard guard(m_lock);
    m_path = path;
}

// Each unit applies only strictly above its threshold, and the value is rounded down by the shift.
// For example, 1,048,576 bytes gives "1024 KB", 1,048,577 gives "1 MB", and 1,024 gives "1024 B".
std::string CRecDlgThread::SizeText(std::uint64_t bytes) {
    char text[48];
    if (bytes > 1048576)
        std::snprintf(text, sizeof text, "%d MB", static_cast<int>(bytes >> 20));
    else if (bytes > 1024)
        std::snprintf(text, sizeof text, "%d KB", static_cast<int>(bytes >> 10));
    else
        std::snprintf(text, sizeof text, "%d B", static_cast<int>(bytes));
    return text;
}

std::string CRecDlgThread::ElapsedText(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    // Whole days are dropped and a negative span counts as zero. For example, 90,061 seconds
    // leaves 3,661, shown as "01:01:01".
    const std::int64_t day = seconds % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(day / 3600),
                  static_cast<int>(day / 60 % 60), static_cast<int>(day % 60));
    return text;
}

DWORD CRecDlgThread::ThreadHandler() {
    // The elapsed time counts from when the handler starts, not from when the window was built.
    m_start = TheClock().NowSeconds();
    RunCommandLoop(kUpdateMs,
                   [this] {
                       UpdateDialog();
                       return true;
                   },
                   {});
    return 0;
}

void CRecDlgThread::UpdateDialog() {
    std::string path;
    {
        std::lock_guard guard(m_lock);
        path = m_path;
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // If the file is missing or cannot be measured, sizeText stays empty, and the queued call then
    // leaves the size label as it was.
    const std::string sizeText = error ? std::string() : SizeText(size);
    const std::string timeText = ElapsedText(TheClock().NowSeconds() - m_start);
    // Queued to the window and not waited for; a window gone by then drops the call.
    QPointer<CRecDlg> window(m_window);
    if (!m_window)
        return;
    QMetaObject::invokeMethod(
        m_window,
        [window, sizeText, timeText] {
            if (!window)
                return;
            if (!sizeText.empty())
                window->m_size->setText(QString::fromStdString(sizeText));
            window->m_time->setText(QString::fromStdString(timeText));
        },
        Qt::QueuedConnection);
}

CRecDlg::CRecDlg(IRecordingOwner* owner, QWidget* parent, const std::string& instanceName)
    : QDialog(parent), m_owner(owner), m_instanceName(instanceName) {
    auto* layout = new QFormLayout(this);
    m_path = new QLabel("...");
    m_path->setObjectName("c1371");
    m_size = new QLabel("...");
    m_size->setObjectName("c1372");
    m_time = new QLabel("...");
    m_time->setObjectName("c1373");
    layout->addRow("Recording to", m_path);
    layout->addRow("File Size", m_size);
    layout->addRow("Time Elapsed", m_time);
    auto* stop = new QPushButton("&Stop");
    stop->setObjectName("c2");
    layout->addRow(stop);
    // Stop goes through reject, so it asks for confirmation like Esc and the close box do.
    connect(stop, &QPushButton::clicked, this, &CRecDlg::reject);
    m_thread.SetWindow(this);
}

CRecDlg::~CRecDlg() {
    StopUpdater();
}

void CRecDlg::OnInitDialog() {
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowTitle(QString::fromStdString("Lumivue: " + m_instanceName + " - Recording..."));
    show();
    // The worker is started only once, however many times the window is initialised.
    if (!m_started) {
        m_started = true;
        m_thread.Start();
    }
}

void CRecDlg::SetFilePath(const std::string& path) {
    m_path->setText(QString::fromStdString(path));
    m_thread.SetPath(path);
}

std::string CRecDlg::FilePath() const {
    return m_path->text().toStdString();
}

std::string CRecDlg::SizeText() const {
    return m_size->text().toStdString();
}

std::string CRecDlg::TimeText() const {
    return m_time->text().toStdString();
}

void CRecDlg::reject() {
    // Nothing is closed here. On Yes, the owner receives the current time as the clip's end, and
    // on No nothing changes.
    if (platform::MessageBox(0, "Stop Video Capture?", "Confirmation", MB_YESNO) == IDYES && m_owner)
        m_owner->SetCaptureEndTime(TheClock().NowSeconds());
}

void CRecDlg::closeEvent(QCloseEvent* event) {
    // The close is ignored, so the window stays until the owner calls Close.
    event->ignore();
    reject();
}

void CRecDlg::StopUpdater() {
    // Calling this again, from Close and then from the destructor, does nothing.
    if (!m_started)
        return;
    m_started = false;
    // The updater never waits for this thread: it ends within one refresh. It reads its members
    // until then, so it is waited for, never abandoned.
    m_thread.StopAndWaitForEnd();
}

void CRecDlg::Close() {
    StopUpdater();
    hide();
    deleteLater();
}
