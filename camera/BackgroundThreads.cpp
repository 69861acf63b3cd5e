/*
 * These are the bodies of the window's reachability and listing threads and the helpers around
 * them. Each function here touches the fields of BackgroundState only under state.lock. Each step
 * copies out what it needs under the lock and does its network work unlocked, so the window is
 * never held up by a lookup or a post. The reachability check runs once; it may switch
 * directoryHost to the preferred host and append the outside address. The listing thread then
 * reads that host for every check until stop is set.
 */
#include "camera/BackgroundThreads.h"

#include "common/Settings.h"
#include "platform/Net.h"
#include "platform/Registry.h"
#include "remote/AccountStore.h"
#include "remote/DirectoryClient.h"
#include "remote/OnlineListing.h"
#include "remote/SystemCommands.h"

#include <chrono>

namespace Internal {

namespace {

constexpr const char* kMakerKey = "Software\\Corvanta\\Gridvue\\Maker";
constexpr const char* kLoopback = "127.0.0.1";

// The setting is read under the lock because the window may null the handle at any time; a null
// handle counts as not listed.
bool IsListed(BackgroundState& state) {
    std::lock_guard guard(state.lock);
    return state.listed && state.listed->GetDWord() != 0;
}

// The callback is copied out and run unlocked because the check itself takes state.lock, and a
// std::mutex already held here would deadlock on it.
void CheckListing(BackgroundState& state) {
    std::function<void()> check;
    {
        std::lock_guard guard(state.lock);
        check = state.checkListing;
    }
    if (check)
        check();
}

} // namespace

// A missing key and a value that is not a string both give loopback. A string value is cut at its
// first NUL, and an empty result is loopback too.
std::string MakerHost(const char* valueName) {
    platform::CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kMakerKey, KEY_READ) != ERROR_SUCCESS)
        return kLoopback;
    DWORD type = 0;
    std::string data;
    if (key.QueryValue(valueName, type, data) != ERROR_SUCCESS || type != REG_SZ)
        return kLoopback;
    std::string host = data.substr(0, data.find('\0'));
    return host.empty() ? kLoopback : host;
}

void ServerReachability(BackgroundState& state) {
    std::string preferred;
    {
        std::lock_guard guard(state.lock);
        preferred = state.preferredHost;
    }
    // "host" or "host:port", as every maker host setting.
    const MakerEndpoint maker = ParseMakerHost(preferred);
    auto address = platform::ResolveIPv4(maker.host, kReachabilityLookupMs);
    if (address) {
        // Only a completed connection switches hosts, and the socket is closed at once, so the
        // test sends nothing. When the lookup or the connect fails, directoryHost keeps the
        // maker's host.
        int fd = platform::TcpConnect(*address, static_cast<std::uint16_t>(maker.port),
                                      kReachabilityConnectMs, false);
        if (fd >= 0) {
            platform::CloseSocket(fd);
            std::lock_guard guard(state.lock);
            state.directoryHost = preferred;
        }
    }
    // The address the maker's service sees joins the list when the lookup page tells it.
    std::string host;
    {
        std::lock_guard guard(state.lock);
        host = state.directoryHost;
    }
    // Only a dotted address joins: the lookup page's answer goes into replies as it stands, and a
    // host that adds pairs or markup to it must not reach them.
    std::string external;
    // The lookup page is asked at whichever host won above. An address already found anywhere in
    // the list, even as part of a longer entry, is not appended again.
    if (GetExternalIP(ParseMakerHost(host), external) == 1 && IsDottedIPv4(external)) {
        std::lock_guard guard(state.lock);
        if (state.addressList.find(external) == std::string::npos)
            state.addressList += kOutsideAddressLabel + external;
    }
}

bool PostListingCheck(const MakerEndpoint& maker, int port, bool listed,
                      const std::function<bool()>& cancelled) {
    // Without a readable account store or an installation id, nothing is posted and the answer is
    // false.
    if (!ReadAccountStore())
        return false;
    const std::string id = DirectoryId(GetAccountStoreInstallationId());
    if (id.empty())
        return false;
    DirectoryPost post;
    post.path = "/Vrel/OnlineUsers/gridvue.php";
    post.userAgent = "Lumivue";
    post.form = "this_is_my_gridvue_id=" + id + "&port=" + std::to_string(port) +
                "&listed=" + (listed ? "Y" : "N") + "&other=";
    post.cancelled = cancelled;
    std::string body;
    if (PostDirectoryForm(maker, post, body) != 200)
        return false;
    // "listed" and, somewhere after it, "yes".
    const std::size_t at = body.find("listed");
    // The search for "yes" starts after the six letters of "listed", so a body reading "yes,
    // listed" answers false.
    return at != std::string::npos && body.find("yes", at + 6) != std::string::npos;
}

void RunListingCheck(BackgroundState& state) {
    MakerEndpoint maker;
    int port = 0;
    bool listed = false;
    {
        std::lock_guard guard(state.lock);
        if (!state.listed || !state.port)
            return; // the window let the settings go
        listed = state.listed->GetDWord() != 0;
        port = static_cast<int>(state.port->GetDWord());
        maker = ParseMakerHost(state.directoryHost);
    }
    // The post runs unlocked on the copied values, and cancelled reads stop under the lock, so the
    // shutdown can cut the request short. The answer is not kept.
    PostListingCheck(maker, port, listed, [&state] {
        std::lock_guard guard(state.lock);
        return state.stop;
    });
}

MakerEndpoint DirectoryHostOf(BackgroundState& state) {
    std::lock_guard guard(state.lock);
    return ParseMakerHost(state.directoryHost);
}

std::string OutsideAddressOf(BackgroundState& state) {
    std::lock_guard guard(state.lock);
    const std::size_t at = state.addressList.find(kOutsideAddressLabel);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + std::string(kOutsideAddressLabel).size();
    return state.addressList.substr(from, state.addressList.find(':', from) - from);
}

void PublicListing(BackgroundState& state) {
    // One check runs at the start, then one after each kListingRenewMs. The setting is read again
    // each round, so turning the listing on or off counts from the next round.
    if (IsListed(state))
        CheckListing(state);
    for (;;) {
        {
            std::unique_lock guard(state.lock);
            // The predicate is true only when stop is set, which ends the thread. A spurious wake
            // goes back to waiting, and a timeout falls through to a check.
            if (state.wake.wait_for(guard, std::chrono::milliseconds(kListingRenewMs),
                                    [&] { return state.stop; }))
                return;
        }
        if (IsListed(state))
            CheckListing(state);
    }
}

} // namespace Internal
