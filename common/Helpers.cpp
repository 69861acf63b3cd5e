/*
 * Small helpers: ASCII text handling, saturating number conversion, a TCP connect that shares one
 * time-out between name lookup and connect, and an MD5 hex digest. Connects share a fixed-size,
 * mutex-guarded cache that maps host names to resolved IPv4 addresses. Internal exposes that cache
 * for inspection.
 */
#include "common/Helpers.h"

#include "platform/Net.h"

#include <nettle/md5.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// Reads like atoi (leading blanks, an optional sign, digits) but saturates instead of overflowing.
long long ReadDecimal(const std::string& text) {
    std::size_t i = 0;
    // Blanks are the space and \t through \r, the set isspace uses in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 stops the sum from overflowing, while -2147483648 still comes
        // back exact after negation.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    return negative ? -value : value;
}

int Saturate(long long v) {
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

constexpr int kHostCacheSize = 100;

struct HostCache {
    std::mutex mutex;
    std::string names[kHostCacheSize];
    std::uint32_t addresses[kHostCacheSize] = {};
    int count = 0;
} g_hosts;

} // namespace

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string TrimBlanks(const std::string& text, const char* blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

int AtoiSigned(const std::string& text) {
    if (!text.empty() && text[0] == '-')
        return Saturate(-ReadDecimal(text.substr(1)));
    return Saturate(ReadDecimal(text));
}

int RoundToInt(float x) {
    if (std::isnan(x))
        return 0;
    // Adds or subtracts one half and then truncates, so halves round away from zero: 2.5 gives 3
    // and -2.5 gives -3.
    volatile float sum = x < 0 ? x - 0.5f : x + 0.5f;
    float s = sum;
    // Values at or beyond the int range clamp instead of reaching the cast.
    if (s >= 2147483648.0f)
        return INT_MAX;
    if (s <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(s);
}

int ConnectWithTimeout(const std::string& host, int port, int timeoutMs, bool keepNonBlocking) {
    // Out-of-range ports fail with -1 before any lookup.
    if (port < 0 || port > 65535)
        return -1;
    auto start = std::chrono::steady_clock::now();
    std::uint32_t address = 0;
    bool cached = false;
    {
        std::lock_guard lock(g_hosts.mutex);
        for (int i = 0; i < g_hosts.count; ++i) {
            if (g_hosts.names[i] == host) {
                address = g_hosts.addresses[i];
                cached = true;
                break;
            }
        }
    }
    if (!cached) {
        auto resolved = platform::ResolveIPv4(host, timeoutMs);
        if (!resolved)
            return -1;
        address = *resolved;
        std::lock_guard lock(g_hosts.mutex);
        g_hosts.names[g_hosts.count] = host;
        g_hosts.addresses[g_hosts.count] = address;
        // Entry 0 stays; later names replace entries from index 1 on.
        if (++g_hosts.count == kHostCacheSize)
            g_hosts.count = 1;
    }
    auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Time spent resolving comes off the budget; the connect gets 0 when none is left.
    int left = timeoutMs - static_cast<int>(spent.count());
    return platform::TcpConnect(address, static_cast<std::uint16_t>(port), left > 0 ? left : 0,
                                keepNonBlocking);
}

std::string Md5HexDigest(const std::string& text) {
    // Only the bytes before the first NUL are hashed.
    std::size_t n = text.find('\0');
    if (n == std::string::npos)
        n = text.size();
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, n, reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    // Each byte becomes two lower-case hex digits, high nibble first, giving 32 characters.
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

namespace Internal {

// The slot the next new name will take.
int HostCacheNextIndex() {
    std::lock_guard lock(g_hosts.mutex);
    return g_hosts.count;
}

std::string HostCacheNameAt(int index) {
    std::lock_guard lock(g_hosts.mutex);
    // Indices outside the cache give an empty string.
    return index >= 0 && index < kHostCacheSize ? g_hosts.names[index] : std::string();
}

} // namespace Internal
