#pragma once
// CCheckThread: the periodic update checker of the COM object. It keeps the watch entries
// (CWatchList, whose rules decide what is due) and asks the update service about the first due one
// once per second: a URL-encoded POST of "software_id"
// and "version" (the executable's file version, "%d.%d.%d.%d") with the user agent "Corvanta Version
// Checker 1.0". Every status-200 body, cut to its first 65535 bytes, goes to the tray window
// (IReplyHandOver); after a delivery the next check waits 30 s, without one a second.
//
// Commands: 9 add a watch entry (unless one with the same non-empty product id exists; due at once),
// 10 remove the first entry with that non-empty product id, 11 check everything now (the next tick
// checks the first entry even right after a delivery), and start, run, pause, continue, stop as every
// worker takes them. Times are whole seconds of the installed clock's monotonic time since the thread
// began: the entries live in memory only, so only differences count.
//
// The handler copies its settings and hand-over when it begins and keeps the entries itself, so it
// touches nothing of the object but its command queue and state and may outlive a kill.
// Waits: commands at most 1000 ms; a request at most the site's check time-out (100 ms per step,
// a stop is honoured between steps); a hand-over at most its own bound (5 s for the tray's D-Bus
// call). The destructor stops the thread and waits for its end; owners stop it first with
// Stop(code, n) and kill it when it runs on.

#include "common/ThreadATL.h"
#include "reporter/MakerSite.h"
#include "updater/ReplyHandOver.h"
#include "updater/WatchEntry.h"

#include <memory>
#include <string>

namespace updivo {

class CCheckThread : public ThreadATL::CThread {
public:
    static constexpr UINT CMD_ADD = 9;
    static constexpr UINT CMD_REMOVE = 10;
    static constexpr UINT CMD_CHECK_ALL = 11;
    static constexpr DWORD kTickMs = 1000;
    static constexpr std::size_t kMaxReplyBytes = 65535;
    static constexpr const char* kUserAgent = "Corvanta Version Checker 1.0";

    CCheckThread(std::shared_ptr<IReplyHandOver> handOver, const MakerSite& site);
    ~CCheckThread() override;

    // Post the commands; false (nothing queued) without a thread.
    bool Add(const WatchEntry& entry);
    bool Remove(const std::string& productId);
    bool CheckAll();

    // The form of a check: "software_id=...&version=...".
    static std::string CheckForm(const std::string& productId, const std::string& version);
    // "%d.%d.%d.%d" of an executable's file version, "" when it has no readable record.
    static std::string FileVersionText(const std::string& path);

protected:
    DWORD ThreadHandler() override;
    void OnDiscardCommand(UINT code, void* param) override;

private:
    bool Post(UINT code, WatchEntry* entry);

    std::shared_ptr<IReplyHandOver> m_handOver;
    MakerSite m_site;
};

} // namespace updivo
