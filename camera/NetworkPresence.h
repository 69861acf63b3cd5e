#pragma once
// CNetworkPresence: the camera on the network. It owns the address it publishes, the addresses the
// public listing learnt (as the directory saw it, and the real one), and the three threads that talk
// to the maker's directory: the server reachability check (started with the object), the public
// listing (started at the end of the window's creation; camera/BackgroundThreads.h) and the online
// users thread, whose posts of the camera's entry (SaveUserInfo) run on that thread and read only
// the settings, the frames' readiness, the session count and what is kept here under its lock.
//
// GUI thread for the rest. JoinBackgroundThreads and Stop, which the window's Shutdown calls where
// those threads always stopped, join the reachability and listing threads within their bounds and
// stop the online users thread within its bound (then let it go); the destructor checks that both
// ran, and the online users thread's own destructor waits for its end.

#include "remote/DirectoryClient.h"
#include "remote/OnlineUsersThread.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CKeptTimers;
class COnlineUserTable;
class CWindowSettings;
class IFrameSource;

namespace Internal {
struct BackgroundState;
class CJoinableWorker;
} // namespace Internal

class CNetworkPresence {
public:
    // The background threads are joined within these bounds before the settings they read go.
    static constexpr DWORD kReachabilityJoinMs = 8000;
    static constexpr DWORD kListingJoinMs = 2000;
    // Stop waits this many 100 ms polls for the online users thread, then lets it go.
    static constexpr int kStopPolls = 50;

    // sessions: the remote users, whose count the entry carries (read on the online users thread).
    CNetworkPresence(const CWindowSettings& settings, CKeptTimers& timers, IFrameSource& frames,
                     const COnlineUserTable& sessions);
    ~CNetworkPresence();
    CNetworkPresence(const CNetworkPresence&) = delete;
    CNetworkPresence& operator=(const CNetworkPresence&) = delete;

    // Starts the online users thread and the server reachability check (the maker's hosts read now,
    // with every address of the machine).
    void Start();
    // Starts the public listing thread, which reads "HttpSvr\Listed" and "HttpSvr\Port" until
    // JoinBackgroundThreads lets them go.
    void StartPublicListing();
    // Ends the listing and reachability threads: the settings handles they read are cleared under the
    // state's lock, then each is joined within its bound or let go. Later calls do nothing more.
    void JoinBackgroundThreads();
    // Stops the online users thread within kStopPolls polls, else lets it go. Later calls do nothing.
    void Stop();

    // all 0: chooses the address to publish and stores it in "HttpSvr\IP"; all 1: every address of
    // the machine after the stored one, joined by ":", with 127.0.0.1, then ":Proxy/Router - " and
    // the address the maker's service sees when the reachability check learnt one. Returns 1.
    int GetLocalIP(std::string& out, int all);
    int GetStoredIP(std::string& out);
    // Tests give the address table (dotted texts in the system's order; false: no table).
    using AddressTable = std::function<bool(std::vector<std::string>&)>;
    void SetAddressTable(AddressTable table) { m_addressTable = std::move(table); }
    // The published address: the chosen one, chosen now (ChooseAddress) when there is none yet.
    const std::string& PublishedAddress();
    // Chooses the published address anew.
    void ChooseAddress() { GetLocalIP(m_localAddress, 0); }
    const std::string& GetSelectedAddress() const { return m_localAddress; }
    void SetSelectedAddress(const std::string& address) { m_localAddress = address; }
    // The addresses the listing learnt: as the directory saw it, and the real one.
    void GetReportedAddresses(std::string& seen, std::string& real);
    void SetReportedAddresses(const std::string& seen, const std::string& real);

    // The maker's directory host in force: the preferred one once the reachability check found it
    // answering, else the default one. Every directory request goes there.
    MakerEndpoint DirectoryHost() const;
    // Whether the public directory lists this installation; cancelled ends the request early.
    BOOL CheckPublicListing(const std::function<bool()>& cancelled = {});
    // Listing on (command 9 and the 5-minute refresh) or off (command 10). Returns 1.
    int EnableOnlineListing(int on);
    // ONLINEUSERS_TIMER's tick: the short post of the camera's entry.
    void RefreshListing();
    // One post of the camera's entry (on the online users thread).
    BOOL SaveUserInfo(int saveInfo, int listed, int refresh);
    int GetExternalIP(std::string& out);

private:
    const CWindowSettings& m_settings;
    CKeptTimers& m_timers;
    IFrameSource& m_frames;
    const COnlineUserTable& m_sessions;

    std::string m_localAddress;
    AddressTable m_addressTable;
    // The two addresses the listing learnt, written by the online users thread and the GUI thread.
    std::mutex m_reportedLock;
    std::string m_seenAddress;
    std::string m_realAddress;
    // What the reachability and listing threads share with this object; they hold it too.
    std::shared_ptr<Internal::BackgroundState> m_background;
    std::unique_ptr<Internal::CJoinableWorker> m_reachabilityThread;
    std::unique_ptr<Internal::CJoinableWorker> m_listingThread;
    // Its posts capture this object: declared last, so it is built after everything it reads.
    COnlineUsersThread m_onlineUsersThread{
        [this](int saveInfo, int listed, int refresh) { return SaveUserInfo(saveInfo, listed, refresh); }};
    bool m_joined = false;
    bool m_stopped = false;
};
