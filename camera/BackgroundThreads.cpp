#include "camera/BackgroundThreads.h"

#include "common/Settings.h"
#include "platform/Net.h"
#include "platform/Registry.h"
#include "remote/DirectoryClient.h"

#include <chrono>

namespace Internal {

namespace {

constexpr const char* kMakerKey = "Software\\Corvanta\\Gridvue\\Maker";
constexpr const char* kLoopback = "127.0.0.1";

bool IsListed(BackgroundState& state) {
    std::lock_guard guard(state.lock);
    return state.listed && state.listed->GetDWord() != 0;
}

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
    std::string external;
    if (GetExternalIP(ParseMakerHost(host), external) == 1 && !external.empty()) {
        std::lock_guard guard(state.lock);
        if (state.addressList.find(external) == std::string::npos)
            state.addressList += ":" + external;
    }
}

void PublicListing(BackgroundState& state) {
    if (IsListed(state))
        CheckListing(state);
    int steps = 0;
    for (;;) {
        {
            std::unique_lock guard(state.lock);
            if (state.wake.wait_for(guard, std::chrono::milliseconds(kListingStepMs),
                                    [&] { return state.stop; }))
                return;
        }
        if (++steps < kListingRenewSteps)
            continue;
        steps = 0;
        if (IsListed(state))
            CheckListing(state);
    }
}

} // namespace Internal
