// The owner of a TCP connection's peer socket, from the kernel's socket table.

#include "platform/TcpPeer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A loopback listener on a free port.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd, 5) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            port = ntohs(at.sin_port);
    }
    ~Listener() { close(fd); }
    // The next connection, waiting at most 30 s.
    int Accept() const {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 30000) != 1)
            return -1;
        return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(TcpPeer, FindsTheOwnerWhileThePeerSocketIsOpen) {
    Listener listener;
    ASSERT_GT(listener.port, 0);
    const int client = Connect(listener.port);
    ASSERT_GE(client, 0);
    const int served = listener.Accept();
    ASSERT_GE(served, 0);
    struct stat clientStat {};
    ASSERT_EQ(fstat(client, &clientStat), 0);

    auto owner = platform::FindTcpPeerOwner(served);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->uid, geteuid());
    EXPECT_EQ(owner->inode, static_cast<std::uint64_t>(clientStat.st_ino));
    EXPECT_TRUE(platform::FindTcpPeerOfThisUser(served).has_value());

    // A peer that ended its side after sending is still there.
    shutdown(client, SHUT_WR);
    EXPECT_TRUE(platform::FindTcpPeerOwner(served).has_value());
    // A peer that closed its socket has no owner left.
    close(client);
    EXPECT_FALSE(platform::FindTcpPeerOwner(served).has_value());
    // The listening side is nobody's peer.
    EXPECT_FALSE(platform::FindTcpPeerOwner(listener.fd).has_value());
    close(served);
}

TEST(TcpPeer, TellsAnotherUsersSocket) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    Listener listener;
    ASSERT_GT(listener.port, 0);
    // bash connects as nobody and waits (at most 30 s) for a line before it ends.
    corvanta::test::ChildProcess child;
    ASSERT_TRUE(child.Start(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash", "-c",
         "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(listener.port) + "; read -t 30 line <&3"}));
    const int served = listener.Accept();
    ASSERT_GE(served, 0);
    auto owner = platform::FindTcpPeerOwner(served);
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(owner->uid, 65534u);
    EXPECT_FALSE(platform::FindTcpPeerOfThisUser(served).has_value());
    ASSERT_EQ(write(served, "\n", 1), 1);
    EXPECT_EQ(child.Wait().value_or(-1), 0);
    close(served);
}

} // namespace
