/*
 * Checks small helpers: signed text-to-int conversion with saturation, blank trimming, float
 * rounding, MD5 hex digests, and ConnectWithTimeout with its host-name cache. The network tests
 * run against loopback listeners on ports the kernel picks, so no fixed port is needed.
 */
#include "common/Helpers.h"

#include "platform/Net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback listener; with backlog 0 and its queue filled it drops further connection attempts.
struct Listener {
    int fd = -1;
    int port = 0;
    // sin_port stays 0, so bind takes a free port, and getsockname reads back which one it was.
    explicit Listener(int backlog = 16) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, backlog);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
        .count();
}

} // namespace

TEST(Helpers, AtoiSigned) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"-12", -12},
                 {"34", 34},
                 {"x", 0},
                 {"", 0},
                 {" 7z", 7},
                 {"-", 0},
                 {"--5", 5},
                 {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN},
                 {"-2147483648", INT_MIN}};
    // Leading blanks are skipped and reading stops at the first non-digit. Values beyond the int
    // range saturate at INT_MAX or INT_MIN.
    for (const auto& c : cases)
        EXPECT_EQ(AtoiSigned(c.text), c.value) << c.text;
}

TEST(Helpers, TrimBlanks) {
    // Without a second argument, space, tab, CR, LF, VT and FF are trimmed. A given set replaces
    // that default, so characters outside it stay.
    EXPECT_EQ(TrimBlanks(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
    EXPECT_EQ(TrimBlanks(" \r\n "), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks("\r a \r", " \t"), "\r a \r");
    EXPECT_EQ(TrimBlanks(std::string("\0x\0", 3), " "), std::string("\0x\0", 3));
}

TEST(Helpers, RoundToInt) {
    struct Case {
        float x;
        int value;
    } cases[] = {{1.5f, 2},   {-1.5f, -2}, {0.4f, 0},        {-0.4f, 0},       {2.5f, 3},
                 {-2.5f, -3}, {-0.5f, -1}, {0.49999997f, 1}, {3e10f, INT_MAX}, {-3e10f, INT_MIN}};
    // Halves round away from zero, so 2.5 gives 3 and -0.5 gives -1. Out-of-range values saturate,
    // and NaN gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt(c.x), c.value) << c.x;
    EXPECT_EQ(RoundToInt(std::nanf("")), 0);
}

TEST(Helpers, Md5HexDigestOfTheRfcSuite) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5HexDigest(c.text), c.digest) << c.text;
    // The input ends at the first zero byte.
    EXPECT_EQ(Md5HexDigest(std::string("abc\0def", 7)), Md5HexDigest("abc"));
}

TEST(Helpers, ConnectOpenRefusedAndSilent) {
    // Time-outs far beyond the test's own limit: a connect that waited for its time-out instead of
    // answering at once would never end in time.
    constexpr int kLongerThanTheTest = 3600 * 1000;
    Listener open;
    int fd = ConnectWithTimeout("127.0.0.1", open.port, kLongerThanTheTest, false);
    EXPECT_GE(fd, 0);
    platform::CloseSocket(fd);

    int closedPort;
    {
        Listener gone;
        // The port was bound while the listener existed and is freed when it closes, so the
        // connect below is refused.
        closedPort = gone.port;
    }
    EXPECT_EQ(ConnectWithTimeout("127.0.0.1", closedPort, kLongerThanTheTest, false), -1); // refused

    // A listener whose queue is full drops the connection attempt: only the time-out ends it.
    Listener full(0);
    std::vector<int> fillers;
    // Four connections fill the zero-backlog queue, so the next attempt gets no answer at all.
    for (int i = 0; i < 4; ++i)
        fillers.push_back(platform::TcpConnect(htonl(INADDR_LOOPBACK), full.port, 200, true));
    auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectWithTimeout("127.0.0.1", full.port, 300, false), -1);
    // An elapsed time near the 300 ms limit shows that the time-out ended the attempt, not a
    // refusal.
    EXPECT_GE(MsSince(t), 280);
    for (int f : fillers)
        platform::CloseSocket(f);
}

TEST(Helpers, HostCacheKeepsEntryZeroAndWrapsToOne) {
    Listener open;
    int first = Internal::HostCacheNextIndex();
    // The cache is global to the process, so the test expects nothing to have used it yet.
    ASSERT_EQ(first, 0);
    // Dotted addresses resolve without a lookup, so 101 distinct names fill the cache quickly.
    for (int i = 0; i < 101; ++i) {
        std::string host = "127.0." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
        int fd = ConnectWithTimeout(host, open.port, 1000, false);
        platform::CloseSocket(fd);
    }
    EXPECT_EQ(Internal::HostCacheNameAt(0), "127.0.0.1");
    EXPECT_EQ(Internal::HostCacheNameAt(99), "127.0.0.100");
    EXPECT_EQ(Internal::HostCacheNameAt(1), "127.0.0.101"); // the 101st name
    EXPECT_EQ(Internal::HostCacheNextIndex(), 2);

    // A failed lookup returns -1 and leaves the next index unchanged.
    EXPECT_EQ(ConnectWithTimeout("no-such-host.invalid", open.port, 300, false), -1);
    EXPECT_EQ(Internal::HostCacheNextIndex(), 2); // a failed lookup is not cached
}
