/*
 * Keeps the camera's presence in the maker's directory. Start builds the state shared with the
 * reachability worker, StartPublicListing hands that state the listing settings, and
 * JoinBackgroundThreads takes them back and joins both workers. Address choice runs through
 * GetLocalIP, which reads the stored address and the system's table and writes a chosen one back
 * to HttpSvr\IP. SaveUserInfo runs on the online users thread and writes the learnt addresses
 * under m_reportedLock. The order is Start, then StartPublicListing, then JoinBackgroundThreads
 * and Stop before destruction.
 */
#include "camera/NetworkPresence.h"

#include "camera/Addresses.h"
#include "camera/BackgroundThreads.h"
#include "camera/FrameSource.h"
#include "camera/JoinableWorker.h"
#include "camera/KeptTimers.h"
#include "camera/WindowSettings.h"
#include "common/Precondition.h"
#include "platform/Net.h"
#include "remote/AccountStore.h"
#include "remote/OnlineListing.h"
#include "remote/OnlineUserTable.h"

// Only references are kept: the settings, timers, frames and session table must outlive this
// object, and the online users thread reads some of them.
CNetworkPresence::CNetworkPresence(const CWindowSettings& settings, CKeptTimers& timers, IFrameSource& frames,
                                   const COnlineUserTable& sessions)
    : m_settings(settings), m_timers(timers), m_frames(frames), m_sessions(sessions) {}

CNetworkPresence::~CNetworkPresence() {
    // Destroying the object before both JoinBackgroundThreads and Stop have run fails this
    // precondition.
    CORVANTA_PRECONDITION(m_joined && m_stopped,
                          "the directory threads were joined and stopped before the network presence went");
}

void CNetworkPresence::Start() {
    m_onlineUsersThread.Start();
    // The shared state is built before the worker starts, and the worker captures the shared_ptr,
    // so the state outlives this object when a join runs past its bound.
    m_background = std::make_shared<Internal::BackgroundState>();
    m_background->directoryHost = Internal::MakerHost("DirectoryHost");
    m_background->preferredHost = Internal::MakerHost("PreferredDirectoryHost");
    std::string addresses;
    // With all set to 1 the call only lists addresses; nothing is written to HttpSvr\IP here.
    GetLocalIP(addresses, 1);
    m_background->addressList = addresses;
    m_reachabilityThread = std::make_unique<Internal::CJoinableWorker>();
    m_reachabilityThread->Start([state = m_background] { Internal::ServerReachability(*state); });
}

void CNetworkPresence::StartPublicListing() {
    {
        // Start must have run first, since m_background is used here without a check; the lock
        // publishes the handles and the check to the listing thread together.
        std::lock_guard guard(m_background->lock);
        m_background->listed = m_settings.Opt("HttpSvr\\Listed");
        m_background->port = m_settings.Opt("HttpSvr\\Port");
        // The thread's own check: it reads only the shared state, never the window.
        m_background->checkListing = [state = m_background.get()] { Internal::RunListingCheck(*state); };
    }
    m_listingThread = std::make_unique<Internal::CJoinableWorker>();
    m_listingThread->Start([state = m_background] { Internal::PublicListing(*state); });
}

void CNetworkPresence::JoinBackgroundThreads() {
    // The flag is set first, even when there is nothing to join, so the destructor's check passes
    // when Start never ran.
    m_joined = true;
    if (m_background) {
        std::lock_guard guard(m_background->lock);
        // Raising the stop flag and clearing the handles before the wake-up means a woken thread
        // sees both; each join then waits at most its bound.
        m_background->stop = true;
        m_background->listed = nullptr;
        m_background->port = nullptr;
        m_background->wake.notify_all();
    }
    if (m_listingThread)
        m_listingThread->Join(kListingJoinMs);
    if (m_reachabilityThread)
        m_reachabilityThread->Join(kReachabilityJoinMs);
}

void CNetworkPresence::Stop() {
    // The flag turns repeated calls into no-ops.
    if (m_stopped)
        return;
    m_stopped = true;
    DWORD code = 0;
    // When the thread does not stop within kStopPolls polls and is still alive, it is killed.
    if (!m_onlineUsersThread.Stop(code, kStopPolls) && m_onlineUsersThread.IsAlive())
        m_onlineUsersThread.Kill(0, FALSE);
}

// ---- addresses

int CNetworkPresence::GetLocalIP(std::string& out, int all) {
    const std::string stored = m_settings.GetString("HttpSvr\\IP");
    std::vector<std::string> table;
    bool haveTable = false;
    // A test table takes the place of the system's, whose addresses are turned into dotted text in
    // the system's order.
    if (m_addressTable) {
        haveTable = m_addressTable(table);
    } else {
        std::vector<std::uint32_t> addresses;
        haveTable = platform::GetIpAddrTable(addresses);
        for (std::uint32_t address : addresses)
            table.push_back(platform::DottedIPv4(address));
    }
    if (!haveTable)
        table.clear(); // the walk is skipped: the stored address stays
    if (all) {
        out = ListAllAddresses(stored, table);
        // The address the maker's service sees us under, when the reachability check learnt one.
        const std::string outside = m_background ? Internal::OutsideAddressOf(*m_background) : std::string();
        // The outside address is added only when the list does not already contain it as text.
        if (!outside.empty() && out.find(outside) == std::string::npos)
            out += Internal::kOutsideAddressLabel + outside;
        return 1;
    }
    // Only this path writes HttpSvr\IP, so each choice becomes the stored address that the next
    // call starts from.
    out = ChoosePublishedAddress(stored, table);
    m_settings.SetString("HttpSvr\\IP", out);
    return 1;
}

int CNetworkPresence::GetStoredIP(std::string& out) {
    out = m_settings.GetString("HttpSvr\\IP");
    return 1;
}

const std::string& CNetworkPresence::PublishedAddress() {
    // An empty address counts as not chosen yet, so a choice that yields empty text is repeated on
    // every call.
    if (m_localAddress.empty())
        ChooseAddress();
    return m_localAddress;
}

void CNetworkPresence::GetReportedAddresses(std::string& seen, std::string& real) {
    // The lock pairs with SaveUserInfo, which writes both addresses on the online users thread.
    std::lock_guard guard(m_reportedLock);
    seen = m_seenAddress;
    real = m_realAddress;
}

void CNetworkPresence::SetReportedAddresses(const std::string& seen, const std::string& real) {
    std::lock_guard guard(m_reportedLock);
    m_seenAddress = seen;
    m_realAddress = real;
}

// ---- the public directory

MakerEndpoint CNetworkPresence::DirectoryHost() const {
    // The host the reachability check settled on.
    return m_background ? Internal::DirectoryHostOf(*m_background) : MakerEndpoint{};
}

BOOL CNetworkPresence::CheckPublicListing(const std::function<bool()>& cancelled) {
    // The port and listed flag are read now from the settings, not from the listing thread's
    // state.
    return Internal::PostListingCheck(DirectoryHost(), static_cast<int>(m_settings.GetDWord("HttpSvr\\Port")),
                                      m_settings.GetDWord("HttpSvr\\Listed") != 0, cancelled)
               ? TRUE
               : FALSE;
}

int CNetworkPresence::EnableOnlineListing(int on) {
    if (on) {
        m_onlineUsersThread.PostCommand(COnlineUsersThread::kListOn);
        m_timers.StartTimer("ONLINEUSERS_TIMER", 300000);
    } else {
        m_onlineUsersThread.PostCommand(COnlineUsersThread::kListOff);
        m_timers.StopTimer("ONLINEUSERS_TIMER");
    }
    return 1;
}

void CNetworkPresence::RefreshListing() {
    m_onlineUsersThread.PostCommand(COnlineUsersThread::kRefresh);
}

// Any failure to read the account store, an empty directory id or a failed post returns FALSE and
// leaves the reported addresses unchanged.
BOOL CNetworkPresence::SaveUserInfo(int, int listed, int refresh) {
    if (!ReadAccountStore())
        return FALSE;
    UserInfoValues values;
    values.id = DirectoryId(GetAccountStorePublicId());
    if (values.id.empty())
        return FALSE;
    values.videoReady = m_frames.IsVideoReady() != FALSE;
    values.guestsAllowed = m_settings.GetDWord("HttpSvr\\AllowGuests") != 0;
    values.port = m_settings.GetDWord("HttpSvr\\Port");
    values.sessions = m_sessions.GetCount();
    values.name = m_settings.GetString("LiveCams\\Name");
    // The published address is the one stored in HttpSvr\IP, read as it stands.
    GetStoredIP(values.publishedAddress);
    values.keywords = m_settings.GetString("LiveCams\\Keywords");
    values.city = m_settings.GetString("LiveCams\\CityKeywords");
    values.country = m_settings.GetString("LiveCams\\CountryKeywords");
    values.listingUrl = m_settings.GetString("LiveCams\\ListingURL");
    values.rating = m_settings.GetDWord("LiveCams\\Rating");
    values.description = m_settings.GetString("LiveCams\\Description");
    DirectoryPost post;
    post.path = "/Vrel/OnlineUsers/saveuserinfo5.12.php";
    post.userAgent = "Gridvue";
    post.form = BuildUserInfoForm(values, listed != 0, refresh != 0);
    // The post checks this to end early once the thread is asked to stop, so it does not hold up
    // Stop's bounded wait.
    post.cancelled = [this] { return m_onlineUsersThread.IsStopRequested() != FALSE; };
    std::string answer;
    if (PostDirectoryForm(DirectoryHost(), post, answer) == 0)
        return FALSE;
    // Both addresses are parsed from the answer under the lock, so GetReportedAddresses never sees
    // one updated without the other.
    std::lock_guard guard(m_reportedLock);
    ReadUserInfoAnswer(answer, m_seenAddress, m_realAddress);
    return TRUE;
}

int CNetworkPresence::GetExternalIP(std::string& out) {
    // The global function of the same name is called, against the host the reachability check
    // settled on.
    return ::GetExternalIP(DirectoryHost(), out);
}
