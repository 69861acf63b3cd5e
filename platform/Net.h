#pragma once
// TCP client basics over POSIX sockets: a name lookup that can be abandoned at a time-out, a
// connect with a time-out that tells a refused connection from a slow one, and a bind probe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Resolves a host name (or dotted address) to its first IPv4 address, in network byte order.
// Gives up after timeoutMs; the lookup then finishes in the background and its answer is dropped.
std::optional<std::uint32_t> ResolveIPv4(const std::string& host, int timeoutMs);

// Connects a TCP socket to an IPv4 address (network byte order) within timeoutMs. Returns the
// socket, blocking unless keepNonBlocking, or -1 when the connection failed, was refused or did
// not complete in time. The caller closes the socket with CloseSocket.
int TcpConnect(std::uint32_t address, std::uint16_t port, int timeoutMs, bool keepNonBlocking);

// True when a TCP socket made as a server's listening socket is (address reuse on, as Qt's servers
// set it) can be bound to the IPv4 address (network byte order) and port now: nothing else holds
// them, listening or not. The socket never listens and is closed at once, so the probe keeps
// nothing.
bool TcpCanBind(std::uint32_t address, std::uint16_t port);

void CloseSocket(int fd);

// Blocking sockets of a client that talks and waits in turn (a mail sender): every later send and
// receive on fd gives up after timeoutMs (SocketSend and SocketReceive then answer
// kSocketWouldBlock).
bool SocketSetTimeouts(int fd, int timeoutMs);
// Sends small writes at once (no Nagle delay): a conversation of short lines and waits.
bool SocketSetNoDelay(int fd);
// While held, writes are gathered into full segments; letting go sends what is gathered at once (a
// message written in many pieces goes out as few packets).
bool SocketHoldWrites(int fd, bool hold);
// Shuts both directions down (a client's end of a conversation).
void SocketShutdownBoth(int fd);

// Non-blocking stream sockets driven by an event loop (a server's connections). Results of
// SocketReceive and SocketSend: the byte count, 0 at the peer's end of data (receive only),
// kSocketWouldBlock when nothing can move now, kSocketFailed on an error of the connection.
inline constexpr long kSocketWouldBlock = -1;
inline constexpr long kSocketFailed = -2;
// SocketSendFile only: the system cannot send this file straight from it (a file system without
// splice: EINVAL, ENOSYS); nothing was sent, and its bytes must be read and sent instead.
inline constexpr long kSocketCannotSendFile = -3;

// Makes the socket non-blocking and close-on-exec.
bool SocketSetNonBlocking(int fd);
long SocketReceive(int fd, void* data, std::size_t size);
// Never raises SIGPIPE: a peer gone is kSocketFailed.
long SocketSend(int fd, const void* data, std::size_t size);
// The half-close of a lingering close: no more bytes go out and the peer reads its end of data,
// while what the peer still sends can be read and dropped. (Closing with unread input instead
// makes the system reset the connection, which can destroy a reply still in flight.)
bool SocketShutdownWrite(int fd);
// Sends up to size bytes of the file from its current offset, which moves past them, without
// copying them through this process (sendfile). The byte count, 0 at the file's end,
// kSocketWouldBlock when the socket takes nothing now, kSocketCannotSendFile when the system cannot
// send that file this way, kSocketFailed on an error of the connection or of the file. Never raises
// SIGPIPE.
long SocketSendFile(int fd, int file, std::size_t size);
// Bounds what the socket holds unsent (beyond what is in flight to the peer) to about bytes
// (TCP_NOTSENT_LOWAT): sends take no more and the socket is not writable while that much waits, so
// a peer that stops reading holds no more than its receive window and this. What is in flight to a
// fast or distant peer is not bounded (the system sizes its send buffer for that as ever).
// Connections accepted on a listening socket take the bound with them.
bool SocketBoundUnsent(int fd, int bytes);
// Bytes of what was sent that the peer has not taken yet (still in the system's send queue); -1
// when it cannot be asked.
long SocketUnsentBytes(int fd);
// Bytes of what was sent that the peer has acknowledged since the connection began (TCP_INFO); -1
// when it cannot be asked.
long long SocketBytesAcked(int fd);
// Whether the peer has ended its side (its end of data has come, read or not, also behind bytes
// not read yet) or is gone; asked without waiting and without reading.
bool SocketPeerEnded(int fd);
// Closes the socket with a reset: what it still had to send is dropped, and the peer's next read
// fails. For a peer that stopped reading, whose reply would otherwise stay queued for it.
void CloseSocketWithReset(int fd);
// The peer's IPv4 address in dotted form; an IPv4-mapped IPv6 peer is given as its IPv4 address.
// Empty when it cannot be read.
std::string SocketPeerAddress(int fd);
// The address the connection reached on this machine, in the same form.
std::string SocketLocalAddress(int fd);

} // namespace platform

namespace platform {

// Waits up to timeoutMs for the socket to have bytes (or its end) to read: 1 readable, 0 not in
// time, -1 when the wait itself failed.
int WaitReadable(int fd, int timeoutMs);

// The machine's IPv4 interface addresses (network byte order) in the order the system lists its
// interfaces, zero addresses left out; FALSE when the table cannot be read.
bool GetIpAddrTable(std::vector<std::uint32_t>& addresses);

// "a.b.c.d" of an address in network byte order.
std::string DottedIPv4(std::uint32_t address);

} // namespace platform
