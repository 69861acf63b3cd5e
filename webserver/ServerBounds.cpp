#include "webserver/ServerBounds.h"

#include <algorithm>
#include <sys/resource.h>

namespace {

// The least each server gets where the limit allows it beside the rest's room.
constexpr long long kCommandFloor = 8;
constexpr long long kPageRunFloor = 2;
constexpr long long kHttpFloor = 8;

} // namespace

ServerBounds BoundsForDescriptorLimit(long long limit) {
    // An unlimited or huge limit counts as a million: the kernel's own ceiling for open files.
    limit = std::clamp<long long>(limit, 0, 1 << 20);
    ServerBounds bounds;
    const long long rest = std::max<long long>(64, limit / 8);
    constexpr long long kFloors =
        kCommandFloor + kPageRunFloor * kPageRunDescriptors + kHttpFloor * kConnectionDescriptors;
    if (limit - rest < kFloors) {
        // Too small a limit for the floors beside the rest's room: the servers share what is left,
        // the HTTP connections first, then the page runs, each with a command connection kept for
        // it (a page reaches the camera through the command socket), then the command socket's
        // connections.
        long long room = std::max<long long>(0, limit - rest);
        bounds.httpConnections = static_cast<int>(std::min(kHttpFloor, room / kConnectionDescriptors));
        room -= static_cast<long long>(bounds.httpConnections) * kConnectionDescriptors;
        bounds.pageRuns = static_cast<int>(std::min(kPageRunFloor, room / (kPageRunDescriptors + 1)));
        room -= static_cast<long long>(bounds.pageRuns) * kPageRunDescriptors;
        bounds.commandConnections = static_cast<int>(std::min(kCommandFloor, room));
        return bounds;
    }
    bounds.commandConnections = static_cast<int>(std::clamp<long long>(limit / 16, kCommandFloor, 256));
    bounds.pageRuns = static_cast<int>(std::clamp<long long>(limit / 128, kPageRunFloor, 16));
    const long long room = limit - rest - bounds.commandConnections -
                           static_cast<long long>(bounds.pageRuns) * kPageRunDescriptors;
    bounds.httpConnections = static_cast<int>(std::max(kHttpFloor, room / kConnectionDescriptors));
    return bounds;
}

long long CurrentDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return limit.rlim_cur == RLIM_INFINITY ? (1LL << 20) : static_cast<long long>(limit.rlim_cur);
}

ServerBounds CurrentServerBounds() {
    return BoundsForDescriptorLimit(CurrentDescriptorLimit());
}
