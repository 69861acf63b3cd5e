/*
 * Downloads installers on a worker thread. Queue and Install post heap-allocated Work, which the
 * handler feeds to a CDownloader on its stack. The downloader works on the front job: it fetches
 * and verifies the manifest, streams the installer into a part file and posts progress and
 * readiness to the window. The handler waits on the network while a request runs and on commands
 * while idle, and each tick advances the request or starts the first job.
 */
#include "updater/DownloadThread.h"

#include "reporter/HttpClient.h"
#include "updater/InstallManifest.h"
#include "updater/InstallerFiles.h"
#include "updater/PartFile.h"
#include "updater/UpdivoMessages.h"

#include <deque>
#include <map>
#include <memory>
#include <unistd.h>

namespace updivo {

namespace {

// The jobs and the one request in flight; lives on the handler's stack.
class CDownloader {
public:
    explicit CDownloader(const CDownloadThread::Settings& settings) : m_settings(settings) {}

    // Idle means no request is in flight; jobs may still be queued.
    bool Busy() const { return m_stage != Stage::Idle; }
    void Add(int index, InstallerJob job, bool check) { m_queue.push_back({index, std::move(job), check}); }
    bool HasJobs() const { return !m_queue.empty(); }
    std::size_t JobCount() const { return m_queue.size(); }
    void Wait() { m_client.Wait(CDownloadThread::kNetworkWaitMs); }
    void Abandon() { Fail(); }

    void StartFirst() {
        const Entry& entry = m_queue.front();
        // Without a key the stage stays Idle, so the same job is tried again at each idle tick.
        if (m_settings.signingKey.empty())
            return; // nothing can verify: nothing is offered
        HttpRequest request = Request(entry.job.url + ".manifest");
        // A failed Begin also leaves the stage Idle, to be retried.
        if (m_client.Begin(request))
            m_stage = Stage::Manifest;
    }

    void Step() {
        CHttpClient::StepResult result = m_client.Step(0);
        if (result == CHttpClient::StepResult::Going)
            return;
        if (result == CHttpClient::StepResult::Failed) {
            // A failure at either stage leaves the job first in the queue for a fresh try from the
            // manifest.
            Fail();
            return;
        }
        if (m_stage == Stage::Manifest)
            OnManifest();
        else
            OnInstaller();
    }

    void Install(int index) {
        auto verified = m_verified.find(index);
        // Only indexes made ready by Ready are known; others are ignored, and RunInstaller checks
        // the file again.
        if (verified != m_verified.end())
            RunInstaller(verified->second.first, verified->second.second);
    }

private:
    enum class Stage { Idle, Manifest, Installer };
    struct Entry {
        int index = 0;
        InstallerJob job;
        bool check = false;
    };

    HttpRequest Request(const std::string& url) const {
        HttpRequest request;
        request.url = url;
        request.method = "GET";
        request.userAgent = CDownloadThread::kUserAgent;
        request.httpsOnly = true;
        request.connectTimeoutMs = m_settings.connectTimeoutMs;
        request.stallTimeoutMs = m_settings.stallTimeoutMs;
        return request;
    }

    void OnManifest() {
        const Entry& entry = m_queue.front();
        std::string body = m_client.Body();
        // The stage is set to Idle before any check, so every early return below leaves the job
        // first, to be retried from the manifest.
        m_stage = Stage::Idle;
        if (m_client.Status() != 200 || m_client.BodyTooLong() ||
            !InstallManifest::Verify(body, m_settings.signingKey, m_manifest) ||
            !m_manifest.Matches(entry.job.product, entry.job.version))
            return;
        if (entry.check) {
            FileCheck check = VerifyInstallerFile(entry.job.path, m_manifest);
            if (check == FileCheck::Verified) {
                Ready();
            } else {
                // A missing file is offered without deleting anything, while a mismatching one is
                // deleted first. Either way the job leaves the queue.
                if (check == FileCheck::Mismatch)
                    unlink(entry.job.path.c_str());
                platform::PostMessage(m_settings.window, WM_OFFER_DOWNLOAD, 0, entry.index);
                m_queue.pop_front();
            }
            return;
        }
        // A failed Create leaves the job first and the stage idle.
        if (!m_part.Create(entry.job.path, m_manifest.size))
            return;
        m_contentLength = -1;
        m_lastPercent = 0;
        HttpRequest request = Request(entry.job.url);
        // Every arriving chunk goes through Take, which can refuse it.
        request.sink = [this](const char* data, std::size_t size) { return Take(data, size); };
        if (!m_client.Begin(request)) {
            m_part.Discard();
            return;
        }
        m_stage = Stage::Installer;
    }

    bool Take(const char* data, std::size_t size) {
        // The status is checked per chunk, so an error body is never written to the part file.
        if (m_client.ResponseCode() != 200)
            return false; // an error page is not an installer
        if (m_contentLength < 0) {
            std::int64_t length = m_client.ContentLength();
            // -1 means not read yet; a missing or zero length becomes 0, which turns off progress
            // below.
            m_contentLength = length > 0 ? length : 0;
            if (static_cast<std::uint64_t>(m_contentLength) > m_manifest.size)
                return false;
        }
        if (!m_part.Write(data, size))
            return false;
        if (m_contentLength > 0) {
            // Example: with length 1000 and 25 bytes written, percent is 2, above 0+1, so 2 is
            // posted; the next message needs 4.
            std::uint64_t percent = m_part.Size() * 100 / static_cast<std::uint64_t>(m_contentLength);
            if (percent > m_lastPercent + 1) {
                platform::PostMessage(m_settings.window, WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent),
                                      0);
                m_lastPercent = percent;
            }
        }
        return true;
    }

    void OnInstaller() {
        m_stage = Stage::Idle;
        // Commit must match the manifest; otherwise the partial file is dropped and the job stays
        // first.
        if (m_client.Status() != 200 || !m_part.Commit(m_manifest)) {
            m_part.Discard();
            return;
        }
        Ready();
    }

    void Ready() {
        const Entry& entry = m_queue.front();
        // Path and manifest are kept so that a later Install re-verifies exactly what was checked.
        m_verified[entry.index] = {entry.job.path, m_manifest};
        platform::PostMessage(m_settings.window, WM_INSTALLER_READY, 0, entry.index);
        m_queue.pop_front();
    }

    void Fail() {
        m_client.Abandon();
        m_part.Discard();
        m_stage = Stage::Idle;
    }

    const CDownloadThread::Settings m_settings;
    std::deque<Entry> m_queue;
    // Maps a job index to the path and manifest of its ready installer.
    std::map<int, std::pair<std::string, InstallManifest>> m_verified;
    Stage m_stage = Stage::Idle;
    CHttpClient m_client;
    CPartFile m_part;
    InstallManifest m_manifest;
    std::int64_t m_contentLength = -1;
    std::uint64_t m_lastPercent = 0;
};

} // namespace

CDownloadThread::CDownloadThread() {
    m_commandsEnabled = TRUE;
}

CDownloadThread::~CDownloadThread() {
    StopAndWaitForEnd();
}

bool CDownloadThread::Post(UINT code, Work* work) {
    std::string error;
    if (!IsAlive() || !PostCommandNoLock(code, error, work)) {
        delete work;
        return false;
    }
    return true;
}

bool CDownloadThread::Queue(int index, const InstallerJob& job, bool check) {
    return Post(CMD_QUEUE, new Work{index, job, check});
}

bool CDownloadThread::Install(int index) {
    return Post(CMD_INSTALL, new Work{index, {}, false});
}

void CDownloadThread::OnDiscardCommand(UINT code, void* param) {
    if (code == CMD_QUEUE || code == CMD_INSTALL)
        delete static_cast<Work*>(param);
}

DWORD CDownloadThread::ThreadHandler() {
    CDownloader downloader(m_settings);
    const auto wait = [this, &downloader](UINT& code, void*& param) {
        // While a request runs, the network wait paces the loop and commands are only polled;
        // while idle, the command wait lasts up to 500 ms.
        if (downloader.Busy()) {
            downloader.Wait();
            WaitCommand(code, param, 0);
        } else {
            WaitCommand(code, param, kIdleTimeoutMs);
        }
    };
    const auto tick = [&downloader] {
        if (downloader.Busy())
            downloader.Step();
        else if (downloader.HasJobs())
            downloader.StartFirst();
        return true;
    };
    RunCommandLoop(wait, tick, [this, &downloader](UINT code, void* param) {
        switch (code) {
        case CMD_QUEUE: {
            std::unique_ptr<Work> work(static_cast<Work*>(param));
            downloader.Add(work->index, std::move(work->job), work->check);
            // A job that finds the thread idle starts now rather than at the next idle time-out.
            if (!downloader.Busy() && downloader.JobCount() == 1 && GetState() != STATE_PAUSED)
                downloader.StartFirst();
            break;
        }
        case CMD_INSTALL: {
            std::unique_ptr<Work> work(static_cast<Work*>(param));
            downloader.Install(work->index);
            break;
        }
        case CMD_START:
        case CMD_RUN:
        case CMD_PAUSE:
        case CMD_CONTINUE:
            return LoopReply::Default;
        default:
            return LoopReply::Stop; // the stop, or a command it does not know
        }
        return LoopReply::Handled;
    });
    // Cancels a running request and discards its part file, so a stop leaves no partial file.
    downloader.Abandon();
    return 0;
}

} // namespace updivo
