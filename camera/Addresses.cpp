/*
 * Picks the address to publish and lists all addresses by comparing dotted IPv4 texts as plain
 * strings; no address is parsed into numbers.
 */
#include "camera/Addresses.h"

namespace {

constexpr const char* kLoopback = "127.0.0.1";

bool IsPrivate(const std::string& address) {
    for (const char* prefix : {"192.168.", "10.", "172.16."})
        if (address.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace

// A text without a dot compares whole, since rfind gives npos and substr then keeps everything.
bool IsSameSubnet24(const std::string& a, const std::string& b) {
    return a.substr(0, a.rfind('.')) == b.substr(0, b.rfind('.'));
}

std::string ChoosePublishedAddress(const std::string& stored, const std::vector<std::string>& table) {
    std::string pick = stored;
    std::string candidate;
    for (const std::string& s : table) {
        if (s.empty() || s == "0.0.0.0" || s == kLoopback)
            continue;
        if (pick == kLoopback) {
            pick = s;
            if (!stored.empty()) {
                if (pick == stored)
                    return pick;
                if (IsSameSubnet24(stored, s))
                    candidate = s;
            }
        } else if (IsPrivate(pick)) {
            pick = s;
            if (pick == stored)
                return pick;
            if (IsSameSubnet24(stored, s))
                candidate = s;
        }
    }
    return candidate.empty() ? pick : candidate;
}

std::string ListAllAddresses(const std::string& stored, const std::vector<std::string>& table) {
    std::string text = stored;
    for (const std::string& s : table) {
        if (s.empty() || s == "0.0.0.0" || text.find(s) != std::string::npos)
            continue;
        text += ":" + s;
    }
    if (text.find(kLoopback) == std::string::npos)
        text += std::string(":") + kLoopback;
    return text;
}
