#pragma once
// The main window's two plain background threads and what they share with it:
//   - the server reachability check (started by the window's construction): is the maker's
//     preferred directory host reachable on its port (80 unless the setting names one; within
//     kReachabilityConnectMs after a lookup of at most kReachabilityLookupMs), and under which
//     address does the maker's service see us (its lookup page: 10 s to connect, 3 s to answer);
//   - the public listing (started at the end of the window's creation): checks the camera's entry in
//     the public directory at its start and every 10 minutes while "HttpSvr\Listed" is set, until
//     the shutdown (checkListing, which reads the settings and the directory host under the lock).
// The directory host the reachability check settles on serves every later directory request of the
// window; the address the maker's service sees joins the address list as ":Proxy/Router - " and the
// address, which the window's list of all addresses reports (only a dotted IPv4 address: anything
// else the lookup page answers is dropped).
// Both keep what they touch in BackgroundState, shared with the window; the window joins them
// (bounded) before the settings go, and clears the listing's settings handle first, under the
// state's lock, so that a thread it had to let go never reads a setting that is gone.

#include "remote/DirectoryClient.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class COption;

namespace Internal {

inline constexpr int kReachabilityLookupMs = 3000;
inline constexpr int kReachabilityConnectMs = 3000;
// The listing renews after this long; it sleeps the whole time in one wait that the stop ends at
// once (the wake notification), so an idle camera is not woken by it.
inline constexpr int kListingRenewMs = 600000;
// What the reachability check puts in front of the outside address it appends to the list.
inline constexpr const char* kOutsideAddressLabel = ":Proxy/Router - ";

struct BackgroundState {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // The maker's directory host (replaced by the preferred one when that answers), the preferred
    // one, and every local address joined by ":" (the one the maker sees may be appended).
    std::string directoryHost;
    std::string preferredHost;
    std::string addressList;
    // "HttpSvr\Listed" and "HttpSvr\Port"; null once the window let the settings go.
    COption* listed = nullptr;
    COption* port = nullptr;
    // The directory check, run on the listing thread; empty while there is none.
    std::function<void()> checkListing;
};

// The maker's host ("host" or "host:port", port 80 by default) of that value name under HKLM
// "Software\Corvanta\Gridvue\Maker"; loopback when it is not set.
std::string MakerHost(const char* valueName);

void ServerReachability(BackgroundState& state);
void PublicListing(BackgroundState& state);

// The listing check of the public directory for this installation at the maker's host: TRUE when the
// directory reports it listed. cancelled ends the request early.
bool PostListingCheck(const MakerEndpoint& maker, int port, bool listed,
                      const std::function<bool()>& cancelled);
// The listing thread's check: the settings and the directory host as the state holds them.
void RunListingCheck(BackgroundState& state);
// The directory host the state holds.
MakerEndpoint DirectoryHostOf(BackgroundState& state);
// The outside address the reachability check appended to the state's list; empty when none.
std::string OutsideAddressOf(BackgroundState& state);

} // namespace Internal
