#pragma once
// Loopback TCP clients of the benchmarks, one connection per request; every socket call is bounded
// by 30 s.

#include "platform/Net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace corvanta::bench {

inline constexpr int kClientBoundMs = 30000;

// A blocking connection to the port on 127.0.0.1, or -1. The caller closes it.
inline int ConnectLoopback(int port) {
    const int fd = platform::TcpConnect(htonl(INADDR_LOOPBACK), static_cast<std::uint16_t>(port), kClientBoundMs,
                                        false);
    if (fd >= 0 && !platform::SocketSetTimeouts(fd, kClientBoundMs)) {
        platform::CloseSocket(fd);
        return -1;
    }
    return fd;
}

// Sends the request and reads the reply to the server's close, into block by block; the reply's
// byte count, -1 on failure.
inline long long FetchCount(int port, const std::string& request, std::vector<char>& block) {
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return -1;
    long long total = -1;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        for (total = 0;;) {
            const ssize_t n = recv(fd, block.data(), block.size(), 0);
            if (n <= 0) {
                if (n < 0)
                    total = -1;
                break;
            }
            total += n;
        }
    }
    platform::CloseSocket(fd);
    return total;
}

// Sends the request and keeps what comes back until the server closes (untilLine: until the first
// line feed, for a server that keeps its connection open; want, when not 0: until that many bytes
// came); "" when nothing came.
inline std::string Exchange(int port, const std::string& request, bool untilLine = false, std::size_t want = 0) {
    const int fd = ConnectLoopback(port);
    if (fd < 0)
        return {};
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char block[65536];
        while (!(untilLine && answer.find('\n') != std::string::npos) && (want == 0 || answer.size() < want)) {
            const ssize_t n = recv(fd, block, sizeof block, 0);
            if (n <= 0)
                break;
            answer.append(block, static_cast<std::size_t>(n));
        }
    }
    platform::CloseSocket(fd);
    return answer;
}

// A request of the command socket: each field after a \x01, and a closing \x01.
inline std::string CommandBytes(const std::vector<std::string>& fields) {
    std::string bytes = "\x01";
    for (const std::string& field : fields)
        bytes += field + "\x01";
    return bytes;
}

} // namespace corvanta::bench
