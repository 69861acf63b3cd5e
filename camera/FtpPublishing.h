#pragma once
// CFtpPublishing: the ten FTP publishing hosts. It sets each host's job up from
// "FTPServers\Server_<i>" (address markers, page work folder, pages forced up), paces the jobs with
// their timers, reports failed runs (one modeless report at a time) and serves the page codes that
// read and write one host's settings ("Gi", "Si", IFtpCommandWindow).
//
// GUI thread only; each job's upload runs on the job's own thread (CFTPThread), which owns what it
// uploads. Stop, which the window's Shutdown calls where the jobs always stopped, ends them all; the
// destructor checks that it ran.

#include "platform/WinTypes.h"
#include "remote/FtpCommandWindow.h"

#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFTPThread;
class CFtpCommands;
class CKeptTimers;
class CWindowSettings;
class IMainWindowFeatures;
class IRemoteWindow;
class QWidget;

namespace platform {
class CMessageWindow;
}

class CFtpPublishing : public IFtpCommandWindow {
public:
    static constexpr int kHosts = 10;

    // window: the owner of the jobs' timers and the one their reports answer to; sessions: the
    // remote users the page codes check; dialogParent: the widget the question and the report are
    // shown over; publishedAddress: the address the camera publishes now.
    CFtpPublishing(const CWindowSettings& settings, CKeptTimers& timers, IRemoteWindow& sessions,
                   platform::CMessageWindow& window, std::function<QWidget*()> dialogParent,
                   std::function<std::string()> publishedAddress);
    ~CFtpPublishing() override;
    CFtpPublishing(const CFtpPublishing&) = delete;
    CFtpPublishing& operator=(const CFtpPublishing&) = delete;

    // Ends every job's upload (each job joins its thread). Once only matters; later calls do nothing.
    void Stop();

    // Sets up the jobs of host (0..9, -1 all) from "FTPServers\Server_<i>": address markers, page
    // work folder (empty: kept), pages forced up. A changed address of another network asks once
    // whether the pages go up again (CInfoDlg, 20 s). A busy job is set up when its run has ended,
    // never under it; a call made while the question is open runs after the answer.
    void RunFtpUpload(const std::string& newAddress, int newPort, const std::string& prefix, int host,
                      int force);
    // "FTP_DONE": wParam 1024 the report's answer, else a host's failed run (low 16 bits of lParam the
    // image code, high 16 the pages code); one modeless report at a time.
    LRESULT OnFtpDone(WPARAM wParam, LPARAM lParam);
    // The names (no folder) of the files of a pattern below the web root, joined by ";".
    void ListFiles(const std::string& pattern, std::string& list);
    BOOL PHPGetFtpServer(const std::string& user, const std::string& address, BOOL console, int index,
                         std::string& reply) override;
    BOOL PHPSetFtpServer(const std::string& user, const std::string& address, BOOL console, int index,
                         const FtpServerValues& values) override;
    // The timer tick of the jobs whose timer has that id: with video and an image to send, a live
    // image is asked for through features (saved in tempFolder, asked only then: every tick of every
    // timer comes here), then the upload starts there.
    void TickFtpJobs(UINT_PTR id, IMainWindowFeatures& features, bool videoReady,
                     const std::function<std::string()>& tempFolder);
    // Starts one job's upload on its thread.
    BOOL StartFtpUpload(CFTPThread& job);

    // Job i (0..9).
    CFTPThread& GetFtpJob(int index) { return *m_ftpThreads.at(static_cast<std::size_t>(index)); }
    CFtpCommands& GetFtpCommands() { return *m_ftpCommands; }
    BOOL FtpReportShowing() const { return m_ftpReportShowing; }

private:
    // What one set-up of a host is given.
    struct FtpSetUp {
        std::string address;
        int port = 0;
        std::string prefix;
        int force = 0;
        bool changed = false;
    };
    void SetUpFtpHost(int index, const FtpSetUp& setUp);
    void RunPendingFtpSetUps();
    bool AskFtpAddressChange(const std::string& oldAddress, int oldPort, const std::string& newAddress,
                             int newPort);
    std::string WebRoot() const;
    BOOL IsPagePatternAllowed(const std::string& pattern) const;
    std::string FtpHostValue(int index, const char* key) const;
    std::string FtpHostPassword(int index) const;

    const CWindowSettings& m_settings;
    CKeptTimers& m_timers;
    IRemoteWindow& m_sessions;
    platform::CMessageWindow& m_window;
    const std::function<QWidget*()> m_dialogParent;
    const std::function<std::string()> m_publishedAddress;

    std::vector<std::unique_ptr<CFTPThread>> m_ftpThreads;
    std::array<FtpSetUp, kHosts> m_ftpPending;
    unsigned m_ftpPendingFlags = 0;
    // Retries the set-ups waiting for their job's run to end; also the context of the calls queued
    // after the address question, so none runs once this object is gone.
    QTimer m_ftpPendingTimer;
    bool m_ftpQuestionOpen = false;
    std::vector<std::function<void()>> m_ftpAfterQuestion;
    int m_ftpReportsEnabled = 1;
    int m_ftpReportShowing = 0;
    std::unique_ptr<CFtpCommands> m_ftpCommands;
    bool m_stopped = false;
};
