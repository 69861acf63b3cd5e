#pragma once
// The "&Save as AVI" command: checks that the XVID encoder works, asks for the destination folder and
// runs the conversion under a progress dialog. CAviConvertDlg shows percent done, the remaining time
// and the rate; CNoCodecDlg says that the encoder is missing.

#include "player/AviConversionThread.h"
#include "player/PlayerParts.h"

#include "platform/MessageWindow.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;

// Shown as a topmost box with its OK button, so that tests record it as any other box.
class CNoCodecDlg {
public:
    static constexpr const char* kCaption = "Error: No XviD Codec Present";
    static constexpr const char* kText =
        "The converter was unable to create the AVI stream. It is possible that you machine is missing the "
        "XviD "
        "codec. Please search for \"XviD Binaries\" in using Google, download and install the codec.";
    static int DoModal(HWND owner);
};

class CAviConvertDlg : public QDialog {
    Q_OBJECT
public:
    CAviConvertDlg(QWidget* parent, std::vector<ArchiveDay> list, std::string destination);
    ~CAviConvertDlg() override;

    QProgressBar* Progress() const { return m_progress; }
    QLabel* Remaining() const { return m_remaining; }
    QLabel* Rate() const { return m_rate; }
    CAviConversionThread& Thread() { return *m_thread; }
    HWND WindowId() const { return m_window.Id(); }
    // The thread's report: kProgress, kComplete or kStopped.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Cancel: asks the thread to stop; its report closes the dialog.
    void reject() override;

private:
    // Waits for the thread's end: it ends after the frame in progress (one decode and one encode).
    void StopThread();

    QProgressBar* m_progress = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_rate = nullptr;
    std::int64_t m_startSeconds = 0;
    std::unique_ptr<CAviConversionThread> m_thread;
    bool m_started = false;
    platform::CMessageWindow m_window;
};

class CAviExport : public IAviExport {
public:
    static constexpr const char* kTestFile = "testxvid.avi";
    static constexpr const char* kFolderTitle = "Please select the destination folder for AVI clips.";
    using FolderAsk = std::function<std::string(QWidget* owner, const std::string& title)>;

    explicit CAviExport(FolderAsk ask = {});
    void Run(QWidget* owner, CPlayPanel& panel) override;

    // Writes one frame with the encoder in a fresh private folder, then removes both: false when the
    // encoder cannot be used.
    static bool CodecWorks();

private:
    FolderAsk m_ask;
};
