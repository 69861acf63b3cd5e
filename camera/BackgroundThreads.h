#pragma once
// The main window's two plain background threads and what they share with it:
//   - the server reachability check (started by the window's construction): is the maker's
//     preferred directory host reachable on its port (80 unless the setting names one; within
//     kReachabilityConnectMs after a lookup of at most kReachabilityLookupMs), and under which
//     address does the maker's service see us (its lookup page: 10 s to connect, 3 s to answer);
//   - the public listing (started at the end of the window's creation): renews the camera's entry in
//     the public directory every 10 minutes while "HttpSvr\Listed" is set, until the shutdown.
// Both keep what they touch in BackgroundState, shared with the window; the window joins them
// (bounded) before the settings go, and clears the listing's settings handle first, under the
// state's lock, so that a thread it had to let go never reads a setting that is gone.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class COption;

namespace Internal {

inline constexpr int kReachabilityLookupMs = 3000;
inline constexpr int kReachabilityConnectMs = 3000;
// The listing sleeps in steps of this length and renews every kListingRenewSteps steps.
inline constexpr int kListingStepMs = 100;
inline constexpr int kListingRenewSteps = 6000;

struct BackgroundState {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // The maker's directory host (replaced by the preferred one when that answers), the preferred
    // one, and every local address joined by ":" (the one the maker sees may be appended).
    std::string directoryHost;
    std::string preferredHost;
    std::string addressList;
    // "HttpSvr\Listed"; null once the window let the settings go.
    COption* listed = nullptr;
    // The directory check, run on the listing thread; empty while there is none.
    std::function<void()> checkListing;
};

// The maker's host ("host" or "host:port", port 80 by default) of that value name under HKLM
// "Software\Corvanta\Gridvue\Maker"; loopback when it is not set.
std::string MakerHost(const char* valueName);

void ServerReachability(BackgroundState& state);
void PublicListing(BackgroundState& state);

} // namespace Internal
