/*
 * Wraps Linux sockets for IPv4 TCP in small functions: a host lookup and a connect that each give
 * up after a time limit, socket options, and send, receive and sendfile calls that retry on EINTR
 * and answer kSocketWouldBlock or kSocketFailed. Addresses travel as 32-bit values in network byte
 * order, exactly as in sin_addr.s_addr. Queries on a connected socket report unsent and
 * acknowledged bytes, whether the peer ended, and the local and peer addresses as text. No state
 * is shared between calls beyond each lookup's own Lookup.
 */
#include "platform/Net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/sockios.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Shared by the caller and its lookup thread through a shared_ptr; finished and address are
// written only under mutex.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::uint32_t> address;
};

} // namespace

std::optional<std::uint32_t> ResolveIPv4(const std::string& host, int timeoutMs) {
    in_addr literal{};
    // An IPv4 literal needs no lookup and is returned even when timeoutMs is 0 or negative.
    if (inet_pton(AF_INET, host.c_str(), &literal) == 1)
        return literal.s_addr;
    if (timeoutMs <= 0)
        return std::nullopt;
    // getaddrinfo cannot be interrupted; a detached thread owns its half of the shared state, so a
    // lookup given up on finishes harmlessly later.
    auto lookup = std::make_shared<Lookup>();
    // std::thread throws std::system_error when no thread can be started, and the lookup then
    // answers nullopt.
    try {
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            std::optional<std::uint32_t> address;
            if (getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result) {
                // Only the first IPv4 result is kept.
                address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
                freeaddrinfo(result);
            }
            std::lock_guard lock(lookup->mutex);
            lookup->address = address;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(lookup->mutex);
    // The predicate covers spurious wakeups and a thread that finished before the wait began;
    // false means the time ran out with no answer.
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }))
        return std::nullopt;
    return lookup->address;
}

int TcpConnect(std::uint32_t address, std::uint16_t port, int timeoutMs, bool keepNonBlocking) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    // The socket is non-blocking, so connect usually answers EINPROGRESS; an immediate success
    // skips the wait.
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (rc != 0) {
        if (errno != EINPROGRESS) {
            close(fd);
            return -1;
        }
        // Example: with 3000 ms and a signal after 1200 ms, the next poll gets about 1800 ms; a
        // zero or negative timeoutMs polls once without waiting.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLOUT, 0};
            int r = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
            if (r < 0 && errno == EINTR)
                continue;
            // 0 means the time ran out; in both cases the unfinished socket is closed.
            if (r <= 0) {
                close(fd);
                return -1;
            }
            break;
        }
        // Writable also means "refused" here: the outcome is in SO_ERROR.
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            close(fd);
            return -1;
        }
    }
    // O_NONBLOCK is cleared only after the connect finished, so the wait above never blocks.
    if (!keepNonBlocking) {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

bool TcpCanBind(std::uint32_t address, std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = address;
    // SO_REUSEADDR lets a port held only by TIME_WAIT connections count as free; the probe socket
    // is closed at once, so the answer may change before the caller binds.
    const bool bound = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                       bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    close(fd);
    return bound;
}

void CloseSocket(int fd) {
    if (fd >= 0)
        close(fd);
}

bool SocketSetTimeouts(int fd, int timeoutMs) {
    timeval limit{};
    // Example: 2500 ms gives 2 s and 500000 us; 0 turns both limits off.
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = (timeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

bool SocketSetNoDelay(int fd) {
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

bool SocketHoldWrites(int fd, bool hold) {
    int on = hold ? 1 : 0;
    // With TCP_CORK on, partial segments are held back; turning it off sends what was held.
    return setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0;
}

void SocketShutdownBoth(int fd) {
    if (fd >= 0)
        shutdown(fd, SHUT_RDWR);
}

bool SocketSetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    // Also marks the descriptor close-on-exec.
    int fdFlags = fcntl(fd, F_GETFD);
    return fdFlags >= 0 && fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

long SocketReceive(int fd, void* data, std::size_t size) {
    while (true) {
        ssize_t n = recv(fd, data, size, 0);
        // 0 is the peer's orderly shutdown of its side.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
    }
}

long SocketSend(int fd, const void* data, std::size_t size) {
    while (true) {
        // MSG_NOSIGNAL turns a broken connection into EPIPE, so the result is kSocketFailed rather
        // than a SIGPIPE.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
    }
}

long SocketSendFile(int fd, int file, std::size_t size) {
    // sendfile has no MSG_NOSIGNAL: a socket the peer reset raises SIGPIPE on this thread. It stays
    // blocked for the call and a pending one is taken back, so the error comes back as a result.
    sigset_t pipeSet, before;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &before);
    ssize_t n = 0;
    // A null offset makes sendfile read from, and advance, the file's own position.
    do
        n = sendfile(fd, file, nullptr, size);
    while (n < 0 && errno == EINTR);
    // Saved at once, since sigtimedwait sets errno to EAGAIN when nothing is pending, which would
    // turn EPIPE into kSocketWouldBlock.
    const int error = errno;
    // When SIGPIPE was already blocked on entry, a pending one is left for the caller.
    if (n < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (n >= 0)
        return static_cast<long>(n);
    // kSocketCannotSendFile tells the caller that this file or socket cannot go through sendfile
    // at all.
    if (error == EINVAL || error == ENOSYS)
        return kSocketCannotSendFile;
    return error == EAGAIN || error == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

bool SocketBoundUnsent(int fd, int bytes) {
    // With TCP_NOTSENT_LOWAT the socket reports writable only while fewer than bytes are still
    // unsent.
    return setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes) == 0;
}

bool SocketShutdownWrite(int fd) {
    return shutdown(fd, SHUT_WR) == 0;
}

long SocketUnsentBytes(int fd) {
    int queued = 0;
    // SIOCOUTQ counts the bytes in the send queue, sent but unacknowledged ones included; -1 on
    // failure.
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

namespace {

// glibc's struct tcp_info ends where Linux 3.15 left it; the system's goes on with the pacing rates
// and, since Linux 4.1, the bytes the peer acknowledged (the kernel's own header, which defines the
// whole struct, cannot be included beside glibc's).
struct TcpInfoWithAcked {
    tcp_info known;
    std::uint64_t pacingRate;
    std::uint64_t maxPacingRate;
    std::uint64_t bytesAcked;
};
static_assert(offsetof(TcpInfoWithAcked, bytesAcked) == 120, "the system's tcpi_bytes_acked");

} // namespace

long long SocketBytesAcked(int fd) {
    TcpInfoWithAcked info{};
    socklen_t length = sizeof info;
    // A kernel with a shorter struct returns a smaller length, so -1 then means the count is
    // unknown.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(TcpInfoWithAcked, bytesAcked) + sizeof info.bytesAcked)
        return -1;
    return static_cast<long long>(info.bytesAcked);
}

bool SocketPeerEnded(int fd) {
    pollfd entry{fd, POLLRDHUP, 0};
    int n = 0;
    do
        n = poll(&entry, 1, 0);
    while (n < 0 && errno == EINTR);
    // A zero-timeout poll that reads no data; POLLRDHUP is the peer's shutdown of writing, POLLHUP
    // and POLLERR a closed or failed socket.
    return n == 1 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void CloseSocketWithReset(int fd) {
    if (fd < 0)
        return;
    // Linger on with a zero time makes close drop unsent data and send a reset instead of the
    // normal close.
    const linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(fd);
}

namespace {

std::string AddressText(const sockaddr_storage& address) {
    char text[INET_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address);
        if (inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text))
            return text;
    } else if (address.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) &&
            inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text))
            return text;
        char text6[INET6_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET6, &in6->sin6_addr, text6, sizeof text6))
            return text6;
    }
    // Other families, and failed conversions, give an empty string.
    return {};
}

} // namespace

std::string SocketPeerAddress(int fd) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0)
        return {};
    return AddressText(peer);
}

std::string SocketLocalAddress(int fd) {
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return {};
    return AddressText(local);
}

} // namespace platform

#include <ifaddrs.h>

namespace platform {

int WaitReadable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        // A negative timeoutMs becomes 0, a single check without waiting; 1 also covers a hang-up
        // or an error on the socket, which poll reports without being asked.
        const int n = poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR)
            continue; // a signal is not the end of the wait; the time-out restarts, bounded by its caller
        return n < 0 ? -1 : (n == 0 ? 0 : 1);
    }
}

bool GetIpAddrTable(std::vector<std::uint32_t>& addresses) {
    // Cleared first, so a failure leaves the vector empty.
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (in->sin_addr.s_addr != 0)
            addresses.push_back(in->sin_addr.s_addr);
    }
    freeifaddrs(list);
    return true;
}

std::string DottedIPv4(std::uint32_t address) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = address;
    // The zeroed buffer makes a failed conversion an empty string.
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

} // namespace platform
