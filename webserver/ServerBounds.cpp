#include "webserver/ServerBounds.h"

#include <algorithm>
#include <sys/resource.h>

ServerBounds BoundsForDescriptorLimit(long long limit) {
    // An unlimited or huge limit counts as a million: the kernel's own ceiling for open files.
    limit = std::clamp<long long>(limit, 0, 1 << 20);
    ServerBounds bounds;
    const long long rest = std::max<long long>(64, limit / 8);
    // The floors: 8 command connections, 2 page runs, 8 HTTP connections.
    constexpr long long kFloors = 8 + 2 * kPageRunDescriptors + 8 * kConnectionDescriptors;
    if (limit - rest < kFloors) {
        // Too small a limit for the floors beside the rest's room: the servers share what is left,
        // the HTTP connections first, then the page runs, then the command socket's connections.
        long long room = std::max<long long>(0, limit - rest);
        bounds.httpConnections = static_cast<int>(std::min<long long>(8, room / kConnectionDescriptors));
        room -= static_cast<long long>(bounds.httpConnections) * kConnectionDescriptors;
        bounds.pageRuns = static_cast<int>(std::min<long long>(2, room / kPageRunDescriptors));
        room -= static_cast<long long>(bounds.pageRuns) * kPageRunDescriptors;
        bounds.commandConnections = static_cast<int>(std::min<long long>(8, room));
        return bounds;
    }
    bounds.commandConnections = static_cast<int>(std::clamp<long long>(limit / 16, 8, 256));
    bounds.pageRuns = static_cast<int>(std::clamp<long long>(limit / 128, 2, 16));
    const long long room = limit - rest - bounds.commandConnections -
                           static_cast<long long>(bounds.pageRuns) * kPageRunDescriptors;
    bounds.httpConnections = static_cast<int>(std::max<long long>(8, room / kConnectionDescriptors));
    return bounds;
}

ServerBounds CurrentServerBounds() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return BoundsForDescriptorLimit(1024);
    return BoundsForDescriptorLimit(limit.rlim_cur == RLIM_INFINITY ? (1LL << 20)
                                                                    : static_cast<long long>(limit.rlim_cur));
}
