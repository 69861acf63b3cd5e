/*
 * Runs the periodic update check on a worker thread. The handler keeps a CWatchList and, each
 * tick, takes the first due entry and reads its executable's file version. It POSTs product id and
 * version to the site and passes a status-200 body to the hand-over. Add, Remove and CheckAll
 * reach the handler only as queued commands carrying heap-allocated entries, which the handler or
 * OnDiscardCommand frees.
 */
#include "updater/CheckThread.h"

#include "common/Clock.h"
#include "common/FileVersionInfo.h"
#include "reporter/HttpClient.h"
#include "updater/WatchList.h"

#include <memory>

namespace updivo {

namespace {

// POSTs the form; true with the body for a complete status-200 reply that fits the client's limit.
bool Ask(const MakerSite& site, const std::string& form, const std::function<bool()>& stopRequested,
         std::string& body) {
    CHttpClient client;
    HttpRequest request;
    request.url = site.CheckUrl();
    request.contentType = "application/x-www-form-urlencoded";
    request.body = form;
    request.userAgent = CCheckThread::kUserAgent;
    request.connectTimeoutMs = site.connectTimeoutMs;
    request.totalTimeoutMs = site.checkTimeoutMs;
    if (!client.Begin(request))
        return false;
    // Each Going step waits up to 100 ms on the network; a stop request ends the loop between
    // steps with false.
    while (!stopRequested()) {
        switch (client.Step(1024)) {
        case CHttpClient::StepResult::Going:
            client.Wait(100);
            break;
        case CHttpClient::StepResult::Failed:
            return false;
        case CHttpClient::StepResult::Done:
            // Any other status, or a body over the client's limit, counts as no answer.
            if (client.Status() != 200 || client.BodyTooLong())
                return false;
            body = client.Body();
            return true;
        }
    }
    return false;
}

} // namespace

CCheckThread::CCheckThread(std::shared_ptr<IReplyHandOver> handOver, const MakerSite& site)
    : m_handOver(std::move(handOver)), m_site(site) {
    m_commandsEnabled = TRUE;
}

CCheckThread::~CCheckThread() {
    StopAndWaitForEnd();
}

std::string CCheckThread::CheckForm(const std::string& productId, const std::string& version) {
    return "software_id=" + CHttpClient::FormEncode(productId) +
           "&version=" + CHttpClient::FormEncode(version);
}

std::string CCheckThread::FileVersionText(const std::string& path) {
    CFileVersionInfo info;
    if (!info.Create(path))
        return {};
    return std::to_string(info.GetFileVersion(3)) + "." + std::to_string(info.GetFileVersion(2)) + "." +
           std::to_string(info.GetFileVersion(1)) + "." + std::to_string(info.GetFileVersion(0));
}

// The queue owns the entry only when posting succeeds; on failure it is freed here, so callers
// never free it.
bool CCheckThread::Post(UINT code, WatchEntry* entry) {
    std::string error;
    if (!IsAlive() || !PostCommandNoLock(code, error, entry)) {
        delete entry;
        return false;
    }
    return true;
}

bool CCheckThread::Add(const WatchEntry& entry) {
    return Post(CMD_ADD, new WatchEntry(entry));
}

bool CCheckThread::Remove(const std::string& productId) {
    // Only the product id matters for removal; the other fields stay empty.
    return Post(CMD_REMOVE, new WatchEntry{productId, {}, 0, 0});
}

bool CCheckThread::CheckAll() {
    return Post(CMD_CHECK_ALL, nullptr);
}

void CCheckThread::OnDiscardCommand(UINT code, void* param) {
    // Check-all carries no payload, so only add and remove have one to free.
    if (code == CMD_ADD || code == CMD_REMOVE)
        delete static_cast<WatchEntry*>(param);
}

DWORD CCheckThread::ThreadHandler() {
    // Copies are taken once, so the loop below reads no member of the object.
    const std::shared_ptr<IReplyHandOver> handOver = m_handOver;
    const MakerSite site = m_site;
    const auto stopRequested = [this] { return IsStopRequested() != FALSE; };

    // Whole seconds since the thread began, so the first check comes no sooner than 5 s on.
    const std::int64_t startMs = TheClock().MonotonicMs();
    const auto NowSeconds = [startMs] { return (TheClock().MonotonicMs() - startMs) / 1000; };
    CWatchList list;
    list.Start(NowSeconds());
    // One due entry per tick at most.
    auto checkDueProduct = [&] {
        const std::int64_t now = NowSeconds();
        WatchEntry* entry = list.Due(now);
        if (!entry)
            return;
        bool delivered = false;
        std::string version = FileVersionText(entry->executablePath);
        std::string body;
        // An unreadable or all-zero version sends no request; the entry is still marked checked
        // and undelivered.
        if (!version.empty() && version != "0.0.0.0" &&
            Ask(site, CheckForm(entry->productId, version), stopRequested, body)) {
            // The body is cut to 65535 bytes before the hand-over, which gets the same stop test
            // as the request.
            if (body.size() > kMaxReplyBytes)
                body.resize(kMaxReplyBytes);
            delivered = handOver && handOver->HandOver(body, stopRequested);
        }
        // Reached on every path once an entry was due, so the list reschedules it whether or not a
        // reply went out.
        list.Checked(*entry, now, delivered);
    };

    const auto tick = [&] {
        checkDueProduct();
        return true;
    };
    RunCommandLoop(kTickMs, tick, [&](UINT code, void* param) {
        switch (code) {
        case CMD_ADD: {
            // The unique_ptr frees the posted copy after its contents are moved into the list.
            std::unique_ptr<WatchEntry> entry(static_cast<WatchEntry*>(param));
            list.Add(std::move(*entry), NowSeconds());
            break;
        }
        case CMD_REMOVE: {
            std::unique_ptr<WatchEntry> entry(static_cast<WatchEntry*>(param));
            list.Remove(entry->productId);
            break;
        }
        case CMD_CHECK_ALL:
            list.CheckAll(NowSeconds());
            break;
        case CMD_START:
        case CMD_RUN:
        case CMD_PAUSE:
        case CMD_CONTINUE:
            return LoopReply::Default;
        default:
            return LoopReply::Stop; // a command it does not know ends the thread
        }
        return LoopReply::Handled;
    });
    return 0;
}

} // namespace updivo
