#pragma once
// TCP client basics over POSIX sockets: a name lookup that can be abandoned at a time-out and a
// connect with a time-out that tells a refused connection from a slow one.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Resolves a host name (or dotted address) to its first IPv4 address, in network byte order.
// Gives up after timeoutMs; the lookup then finishes in the background and its answer is dropped.
std::optional<std::uint32_t> ResolveIPv4(const std::string& host, int timeoutMs);

// Connects a TCP socket to an IPv4 address (network byte order) within timeoutMs. Returns the
// socket, blocking unless keepNonBlocking, or -1 when the connection failed, was refused or did
// not complete in time. The caller closes the socket with CloseSocket.
int TcpConnect(std::uint32_t address, std::uint16_t port, int timeoutMs, bool keepNonBlocking);

void CloseSocket(int fd);

} // namespace platform
