#pragma once
// WatchEntry: one product the checker asks the update service about, kept in memory only, in the
// order added. Times are whole seconds of the installed clock (only differences count).

#include <cstdint>
#include <string>

namespace updivo {

struct WatchEntry {
    std::string productId;
    std::string executablePath;
    std::uint32_t interval = 0; // seconds between two checks
    std::int64_t lastCheck = 0;
};

} // namespace updivo
