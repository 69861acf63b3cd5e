#pragma once
// Who is at the other end of a TCP connection made on this machine: the connection's peer socket is
// looked up in the kernel's socket table (sock_diag), which tells the user that made it. Unix
// sockets tell this with SO_PEERCRED; TCP has no such option, and a loopback address alone says
// nothing about the user, since every local user shares 127.0.0.1.
//
// Waits: one request to the kernel, bounded by a 1 s receive time-out.

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace platform {

struct TcpPeerOwner {
    uid_t uid = 0;
    std::uint64_t inode = 0; // the peer socket's inode, as /proc/<pid>/fd shows it ("socket:[inode]")
};

// The owner of the socket at the other end of the connected IPv4 TCP socket fd. Found only while
// the peer socket is still open on this machine (connected, or half-closed after sending); none for
// a peer on another machine (one whose address is neither a loopback address nor the address it
// reached), a peer that closed its socket, or when the table cannot be read.
std::optional<TcpPeerOwner> FindTcpPeerOwner(int fd);

// The owner of fd's peer socket when that is this process's effective user; none otherwise.
std::optional<TcpPeerOwner> FindTcpPeerOfThisUser(int fd);

} // namespace platform
