/*
 * Exports the play list as AVI clips. Run pauses playback if it is running and checks the encoder
 * by writing one test frame. It then asks for a destination folder and shows CAviConvertDlg
 * modally while a CAviConversionThread converts. The dialog starts the thread in its constructor
 * and receives the thread's reports through its message window. WindowProc turns them into the
 * progress bar, remaining time and rate, and closes the dialog on completion or stop. After the
 * dialog is destroyed, Run restores the owner's always-on-top state and resumes playback.
 */
#include "player/AviExport.h"

#include "common/Clock.h"
#include "common/FolderPicker.h"
#include "platform/MessageBox.h"
#include "player/AviClipWriter.h"
#include "player/PlayPanel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// Drops or restores a window's always-on-top state in the window system only. QWidget::setWindowFlags
// would hide the window first, and hiding a dialog ends its event loop: the player would close.
void SetStaysOnTop(QWidget* window, bool on) {
    // Starts from the current flags, so only the stays-on-top bit changes.
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    window->overrideWindowFlags(flags);
    // Without a native window only the widget's recorded flags change; with one, the window system
    // gets them too.
    if (QWindow* handle = window->windowHandle())
        handle->setFlags(flags);
}

} // namespace

int CNoCodecDlg::DoModal(HWND owner) {
    // Both callers pass 0 as owner; MB_TOPMOST keeps the box above an always-on-top player.
    return platform::MessageBox(owner, kText, kCaption, MB_OK | MB_TOPMOST);
}

CAviConvertDlg::CAviConvertDlg(QWidget* parent, std::vector<ArchiveDay> list, std::string destination)
    : QDialog(parent) {
    setWindowTitle("Avi Converter");
    setFixedSize(330, 130);
    new QLabel("Conversion to AVI", this);
    // At this point it is the only QLabel child, so back() is the label just created.
    findChildren<QLabel*>().back()->setGeometry(10, 10, 110, 20);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("1035");
    m_progress->setGeometry(125, 10, 195, 20);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    (new QLabel("Time Remaining", this))->setGeometry(10, 40, 110, 20);
    m_remaining = new QLabel(this);
    m_remaining->setObjectName("1042");
    m_remaining->setGeometry(125, 40, 195, 20);
    (new QLabel("F.P.S.", this))->setGeometry(10, 65, 110, 20);
    m_rate = new QLabel(this);
    m_rate->setObjectName("1043");
    m_rate->setGeometry(125, 65, 195, 20);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(125, 95, 80, 25);
    connect(cancel, &QPushButton::clicked, this, &CAviConvertDlg::reject);
    // Attached before the thread is made, because the thread is given m_window.Id() to post its
    // reports to; they arrive in WindowProc on this thread.
    m_window.Attach(this, [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WindowProc(message, wParam, lParam);
    });
    m_thread = std::make_unique<CAviConversionThread>(m_window.Id(), std::move(list), std::move(destination));
    // Taken just before the thread starts, so the elapsed time in WindowProc covers the whole
    // conversion.
    m_startSeconds = TheClock().MonotonicMs() / 1000;
    m_thread->Start();
    m_thread->PostCommand(CThread::CMD_START);
    // Tells reject and StopThread that there is a running thread to stop or wait for.
    m_started = true;
}

CAviConvertDlg::~CAviConvertDlg() {
    // Waits for the thread before the message window it reports to is detached.
    StopThread();
    m_window.Detach();
}

void CAviConvertDlg::reject() {
    // The frame in progress is finished first; the thread then reports, which closes the dialog.
    if (m_started)
        m_thread->PostCommand(CThread::CMD_STOP);
    else
        QDialog::reject();
}

void CAviConvertDlg::StopThread() {
    if (!m_started)
        return;
    DWORD code = 0;
    m_thread->Stop(code, -1);
    // Cleared after the wait, so the destructor's later call after a kComplete or kStopped report
    // does nothing.
    m_started = false;
}

LRESULT CAviConvertDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CAviConversionThread::kProgress) {
        const int percent = static_cast<int>(wParam);
        m_progress->setValue(percent);
        const std::int64_t elapsed = TheClock().MonotonicMs() / 1000 - m_startSeconds;
        // Extrapolates linearly from the share done: 30 s elapsed at 25 % gives 30*100/25 - 30 =
        // 90 s left; at 0 % it shows 0.
        const std::int64_t remaining = percent > 0 ? elapsed * 100 / percent - elapsed : 0;
        m_remaining->setText(QString::fromStdString(RemainingText(remaining)));
        m_rate->setText(QString::number(static_cast<int>(lParam)));
    } else if (message == CAviConversionThread::kComplete || message == CAviConversionThread::kStopped) {
        StopThread();
        // Read only after StopThread has waited for the thread. The dialog closes as Accepted even
        // when writing failed.
        if (m_thread->WriteFailed())
            CNoCodecDlg::DoModal(0);
        done(QDialog::Accepted);
    }
    return 0;
}

CAviExport::CAviExport(FolderAsk ask) : m_ask(std::move(ask)) {
    if (!m_ask)
        m_ask = [](QWidget* owner, const std::string& title) {
            CFolderPicker picker;
            picker.SetTitle(title.c_str());
            char path[CFolderPicker::kPathChars] = {};
            // Only a Browse result of 2 yields the path; any other result gives an empty string,
            // which Run takes as a cancel.
            return picker.Browse(owner, path) == 2 ? std::string(path) : std::string();
        };
}

bool CAviExport::CodecWorks() {
    // A fresh owner-only folder, so that no link planted in a shared temporary folder is followed.
    std::string pattern = (std::filesystem::temp_directory_path() / "replayo-codec-XXXXXX").string();
    // mkdtemp needs a writable, NUL-terminated buffer; it replaces the XXXXXX in place.
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back('\0');
    if (!::mkdtemp(folder.data()))
        return false;
    const std::string path = std::string(folder.data()) + "/" + kTestFile;
    LONG appended = 0;
    {
        // Scoped so the writer is destroyed, and its file released, before the file is removed.
        CAviClipWriter writer(path, "XVID", 2, 2);
        // One black 160 x 120 frame at 4 bytes, 32 bits, per pixel.
        std::vector<BYTE> frame(160 * 120 * 4, 0);
        appended = writer.AppendRaw(160, 120, frame.data(), 32);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    // The folder can be removed only once the test file is gone; failures of either removal are
    // ignored.
    std::filesystem::remove(folder.data(), ignored);
    // Only E_FAIL counts as a broken encoder.
    return appended != E_FAIL;
}

void CAviExport::Run(QWidget* owner, CPlayPanel& panel) {
    auto* play = panel.findChild<QPushButton*>("play");
    // The play button toggles, so it is clicked only when playback runs; resume clicks it again on
    // every way out.
    const bool wasPlaying = panel.IsPlaying() && panel.IsReady();
    if (wasPlaying && play)
        play->click();
    auto resume = [&] {
        if (wasPlaying && play)
            play->click();
    };
    if (!CodecWorks()) {
        CNoCodecDlg::DoModal(0);
        resume();
        return;
    }
    const std::string folder = m_ask(owner, kFolderTitle);
    if (folder.empty()) {
        resume();
        return;
    }
    // The progress dialog must not lie below the always-on-top player while it runs.
    const bool topmost = owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (topmost)
        SetStaysOnTop(owner, false);
    {
        // Scoped so the dialog's destructor has waited for the thread before the topmost flag is
        // restored and playback resumes.
        CAviConvertDlg dialog(owner, panel.PlayList().PlayList(), folder);
        dialog.exec();
    }
    if (topmost)
        SetStaysOnTop(owner, true);
    resume();
}
