#pragma once
// CDownloadThread: fetches installers for the tray window, one job at a time in queue order.
//
// A job first fetches "<URL>.manifest" and verifies it (InstallManifest.h) under the signing key;
// the manifest must name the job's product and version. Then the installer itself, over https only,
// goes into a fresh part file capped at the manifest's size (PartFile.h); it gets its final name only
// when size and digest match. Then WM_INSTALLER_READY with the job's index goes to the window. While
// bytes arrive and the reply has a Content-Length, WM_DOWNLOAD_PROGRESS carries the percentage each
// time it rose by 2 points or more. A job that fails at any step (no key, a refused address or
// certificate, another status than 200, a cut body, a manifest or file that does not verify) leaves
// no file behind, stays first and is tried again from zero at the next idle time-out (500 ms), for
// as long as the thread runs. A job queued while the thread is idle starts at once.
//
// A check job is for an installer that is there already: after the manifest, the file is verified;
// it is ready when it matches, else it is deleted and WM_OFFER_DOWNLOAD asks the window to offer the
// download. Install re-verifies a ready installer against its manifest and starts it (RunInstaller).
//
// Commands: 9 queue a job, 10 install, and start, run, pause, continue, stop as every worker takes
// them. The handler copies its settings when it begins and keeps its jobs itself, so it touches
// nothing of the object but its command queue and state and may outlive a kill.
// Waits: while idle, commands at most 500 ms; while a request goes, the network at most 100 ms per
// step, and a request gives up after the connect time-out or the stall time-out without a byte.
// The destructor stops the thread and waits for its end (a step at most); owners stop it first with
// Stop(code, n) and kill it when it runs on.

#include "common/ThreadATL.h"
#include "updater/InstallerJob.h"

#include <string>

namespace updivo {

class CDownloadThread : public ThreadATL::CThread {
public:
    static constexpr UINT CMD_QUEUE = 9;
    static constexpr UINT CMD_INSTALL = 10;
    static constexpr DWORD kIdleTimeoutMs = 500;
    static constexpr DWORD kNetworkWaitMs = 100;

    struct Settings {
        std::string signingKey; // raw 32-byte ed25519 public key; empty: nothing verifies
        DWORD connectTimeoutMs = 10000;
        DWORD stallTimeoutMs = 30000;
        HWND window = 0;
    };

    CDownloadThread();
    ~CDownloadThread() override;

    // Before Start.
    void SetSettings(const Settings& settings) { m_settings = settings; }

    // Appends a download job (check: verify the file that is there instead); false without a thread.
    bool Queue(int index, const InstallerJob& job, bool check = false);
    // Re-verifies and starts the job's installer, when it was made ready; false without a thread.
    bool Install(int index);

    // The user agent of every request.
    static constexpr const char* kUserAgent = "Corvanta Version Checker 1.0";

protected:
    DWORD ThreadHandler() override;
    void OnDiscardCommand(UINT code, void* param) override;

private:
    struct Work {
        int index = 0;
        InstallerJob job;
        bool check = false;
    };
    bool Post(UINT code, Work* work);

    Settings m_settings;
};

} // namespace updivo
