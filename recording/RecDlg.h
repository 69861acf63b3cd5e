#pragma once
// CRecDlg: the always-on-top window of a clip being recorded: the file, its growing size and the
// time elapsed, refreshed every 500 ms by CRecDlgThread. Stop (and Esc, and the close box) only asks
// the owner to end the clip now; the owner closes the window when the clip has ended.
//
// The updater keeps its own copy of the path and hands its texts to the window by queued calls,
// never waiting for the GUI thread, so Close, which waits on the GUI thread for the updater to end,
// cannot deadlock with it. That wait lasts at most one refresh (a file status and a queued call):
// the updater reads its members until its end, so it is never abandoned.

#include "common/Thread.h"

#include <QDialog>

#include <cstdint>
#include <mutex>
#include <string>

class CRecDlg;
class IRecordingOwner;
class QLabel;

class CRecDlgThread : public CThread {
public:
    static constexpr DWORD kUpdateMs = 500;

    CRecDlgThread();
    ~CRecDlgThread() override;
    // The window the texts go to (GUI thread, before the start).
    void SetWindow(CRecDlg* window) { m_window = window; }
    void SetPath(const std::string& path);

    // "%d MB" above 1,048,576 bytes, "%d KB" above 1024, else "%d B".
    static std::string SizeText(std::uint64_t bytes);
    // "%H:%M:%S" of a span's day part.
    static std::string ElapsedText(std::int64_t seconds);

protected:
    DWORD ThreadHandler() override;

private:
    void UpdateDialog();

    CRecDlg* m_window = nullptr;
    std::mutex m_lock;
    std::string m_path;
    std::int64_t m_start = 0;
};

class CRecDlg : public QDialog {
    Q_OBJECT
public:
    CRecDlg(IRecordingOwner* owner, QWidget* parent, const std::string& instanceName);
    ~CRecDlg() override;

    // Shows the window on top and starts the updater.
    void OnInitDialog();
    void SetFilePath(const std::string& path);
    // Ends the updater (waiting for its end: one refresh at most), then the window (deleted later on
    // the GUI thread).
    void Close();

    std::string FilePath() const;
    std::string SizeText() const;
    std::string TimeText() const;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class CRecDlgThread;
    void StopUpdater();

    IRecordingOwner* m_owner;
    std::string m_instanceName;
    QLabel* m_path = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_time = nullptr;
    CRecDlgThread m_thread;
    bool m_started = false;
};
