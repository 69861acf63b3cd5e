#include "platform/TcpPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kReplyTimeoutMs = 1000;

bool Addresses(int fd, sockaddr_in& local, sockaddr_in& peer) {
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
        return false;
    length = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sin_family == AF_INET;
}

} // namespace

std::optional<TcpPeerOwner> FindTcpPeerOwner(int fd) {
    sockaddr_in local{}, peer{};
    if (!Addresses(fd, local, peer))
        return std::nullopt;
    // A socket of this machine connects from a loopback address or from the address it reached;
    // anything else is another machine, which the table cannot know (and need not be asked).
    if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127 && peer.sin_addr.s_addr != local.sin_addr.s_addr)
        return std::nullopt;
    const int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return std::nullopt;
    timeval timeout{kReplyTimeoutMs / 1000, (kReplyTimeoutMs % 1000) * 1000};
    setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // The peer socket, seen from its side: its source is our peer, its destination is us.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<TcpPeerOwner> owner;
    if (sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char reply[8192];
        ssize_t n;
        do
            n = recv(diag, reply, sizeof reply, 0);
        while (n < 0 && errno == EINTR);
        for (auto* h = reinterpret_cast<nlmsghdr*>(reply); n > 0 && NLMSG_OK(h, static_cast<unsigned>(n));
             h = NLMSG_NEXT(h, n)) {
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                break;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            // Only the exact connection counts: the kernel's lookup falls back to a listening
            // socket, and a socket in TIME_WAIT or closed by its owner has no owner left (inode 0).
            if (found->id.idiag_sport == peer.sin_port && found->id.idiag_dport == local.sin_port &&
                found->id.idiag_src[0] == peer.sin_addr.s_addr &&
                found->id.idiag_dst[0] == local.sin_addr.s_addr && found->idiag_state != TCP_LISTEN &&
                found->idiag_state != TCP_TIME_WAIT && found->idiag_inode != 0)
                owner = TcpPeerOwner{static_cast<uid_t>(found->idiag_uid), found->idiag_inode};
            break;
        }
    }
    close(diag);
    return owner;
}

std::optional<TcpPeerOwner> FindTcpPeerOfThisUser(int fd) {
    std::optional<TcpPeerOwner> owner = FindTcpPeerOwner(fd);
    if (owner && owner->uid != geteuid())
        owner.reset();
    return owner;
}

} // namespace platform
