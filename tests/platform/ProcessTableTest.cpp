// The process table from /proc: parents, process groups, start times and held sockets.

#include "platform/ProcessTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(ProcessTable, ThisProcessItsParentAndItsSockets) {
    const auto self = platform::FindProcess(getpid());
    ASSERT_TRUE(self.has_value());
    // The parent and the process group must match what the kernel reports for this process.
    EXPECT_EQ(self->parent, getppid());
    EXPECT_EQ(self->group, getpgrp());
    EXPECT_GT(self->startTime, 0u);
    const auto list = platform::ListProcesses();
    const auto listed =
        std::find_if(list.begin(), list.end(), [](const auto& p) { return p.pid == getpid(); });
    ASSERT_NE(listed, list.end());
    // The full list and the single lookup must give the same start time for this process.
    EXPECT_EQ(listed->startTime, self->startTime);
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const auto& p) { return p.pid == getppid(); }));

    int pair[2];
    // The socket's inode number is what ProcessHoldsSocket looks for among this process's
    // descriptors.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    struct stat info {};
    ASSERT_EQ(fstat(pair[0], &info), 0);
    EXPECT_TRUE(platform::ProcessHoldsSocket(getpid(), info.st_ino));
    close(pair[0]);
    close(pair[1]);
    // Once both ends are closed, no descriptor of this process refers to that inode.
    EXPECT_FALSE(platform::ProcessHoldsSocket(getpid(), info.st_ino));
    // Process id 0 is never found.
    EXPECT_FALSE(platform::FindProcess(0).has_value());
}

} // namespace
