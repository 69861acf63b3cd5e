#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using namespace corvanta::test;

namespace {

// A shell that prints its pid and that of a sleep it leaves in the background.
const std::vector<std::string> kShellWithSleep = {"/bin/sh", "-c", "echo $$; sleep 600 & echo $!; wait"};

// Waits up to the bound for the process to end; true when it has (or never was).
bool Ends(pid_t pid, int boundMs = 20000) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true; // already gone and reaped
    pollfd p{fd, POLLIN, 0};
    const bool ended = poll(&p, 1, boundMs) == 1;
    close(fd);
    return ended;
}

std::vector<pid_t> ReadPids(ChildProcess& child, int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i)
        if (auto line = child.ReadLine(std::chrono::seconds(20)); line && !line->empty())
            pids.push_back(std::stoi(*line));
    return pids;
}

} // namespace

TEST(ChildProcess, WhatAChildStartedEndsWithItsObjectAndWithTheProcessThatStartedIt) {
    struct Case {
        const char* name;
        bool starterCrashes; // the child runs under another process that is killed
    };
    for (const Case& c : {Case{"object destroyed", false}, Case{"starter killed", true}}) {
        std::vector<pid_t> pids;
        {
            ChildProcess child;
            std::vector<std::string> argv = kShellWithSleep;
            if (c.starterCrashes)
                argv.insert(argv.begin(), HelperPath("child-starter"));
            ASSERT_TRUE(child.Start(argv)) << c.name;
            pids = ReadPids(child, 2);
            ASSERT_EQ(pids.size(), 2u) << c.name;
            if (c.starterCrashes) {
                child.Kill(SIGKILL);
                ASSERT_TRUE(child.Wait(std::chrono::seconds(20)).has_value()) << c.name;
                for (pid_t pid : pids)
                    EXPECT_TRUE(Ends(pid)) << c.name << ": " << pid << " outlived its starter";
            }
        }
        for (pid_t pid : pids)
            EXPECT_TRUE(Ends(pid)) << c.name << ": " << pid << " outlived its test";
    }
}
