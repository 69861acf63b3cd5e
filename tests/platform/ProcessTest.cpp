/*
 * Tests CProcess and CInstanceLock, with the winpeer helper as the child process. Start takes an
 * argument vector and an optional working folder. Wait answers WAIT_OBJECT_0, WAIT_TIMEOUT or
 * WAIT_FAILED, and ExitCode gives STILL_ACTIVE while the child runs. For "fds" the child writes
 * lines starting with "fd ", "cwd " and "arg " to a file that the first test parses. For "lock
 * NAME" it answers with a line starting with "lock ".
 */
#include "platform/Process.h"
#include "platform/InstanceLock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using corvanta::test::DataRoot;
using corvanta::test::HelperPath;
using namespace std::chrono_literals;

TEST(Process, ChildGetsItsArgumentsAsTheyAreAndNoDescriptorButTheStandardOnes) {
    // Descriptors the parent opened without close-on-exec must stay behind too.
    int leaky[2];
    // A pipe and a dup of it, opened without close-on-exec: three descriptors that a plain fork
    // and exec would pass on.
    ASSERT_EQ(pipe(leaky), 0);
    int dupped = dup(leaky[0]);
    std::string out = DataRoot() + "/fds.txt";
    std::string folder = DataRoot() + "/work dir";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The arguments hold spaces, shell syntax, quotes and an empty string. Each must reach the
    // child byte for byte, which the check on args proves.
    std::vector<std::string> argv = {HelperPath("winpeer"), "fds",       out, "two words",
                                     "$(touch x); `id`",    "'q' \"d\"", ""};
    platform::CProcess child;
    ASSERT_TRUE(child.Start(argv, folder)) << child.ErrorText();
    EXPECT_EQ(child.Wait(10000), WAIT_OBJECT_0);
    EXPECT_EQ(child.ExitCode(), 0u);
    // These are closed only after the child has exited, so they were open for the whole life of
    // the child.
    close(leaky[0]);
    close(leaky[1]);
    close(dupped);

    std::ifstream in(out);
    std::set<int> fds;
    std::string cwd;
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("fd ", 0) == 0)
            fds.insert(std::stoi(line.substr(3)));
        else if (line.rfind("cwd ", 0) == 0)
            cwd = line.substr(4);
        else if (line.rfind("arg ", 0) == 0)
            args.push_back(line.substr(4));
    }
    // Only standard input, output and error (0, 1 and 2) may appear in the child's list.
    for (int fd : fds)
        EXPECT_LE(fd, 2) << "descriptor " << fd << " was inherited";
    EXPECT_EQ(cwd, folder);
    EXPECT_EQ(args, argv);
    // Had a shell expanded "$(touch x)", x would exist in the child's working folder.
    EXPECT_NE(access((folder + "/x").c_str(), F_OK), 0) << "an argument went through a shell";
}

TEST(Process, WaitWithATimeLimitTerminateAndExitCodes) {
    platform::CProcess child;
    ASSERT_TRUE(child.Start({HelperPath("winpeer"), "exit", "3"}));
    EXPECT_EQ(child.Wait(), WAIT_OBJECT_0);
    EXPECT_EQ(child.ExitCode(), 3u);
    EXPECT_FALSE(child.IsAlive());

    ASSERT_TRUE(child.Start({HelperPath("winpeer"), "sleep", "30000"}));
    // A second Start while a child runs is refused, and the first child keeps running.
    EXPECT_FALSE(child.Start({HelperPath("winpeer"), "exit", "0"})); // one child per object
    EXPECT_TRUE(child.IsAlive());
    EXPECT_EQ(child.ExitCode(), STILL_ACTIVE);
    EXPECT_EQ(child.Wait(100), WAIT_TIMEOUT);
    EXPECT_TRUE(child.Terminate(8));
    // A timeout of 0 only checks the state; it succeeds because Terminate has already ended the
    // child with code 8.
    EXPECT_EQ(child.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(child.ExitCode(), 8u);
    EXPECT_FALSE(child.IsAlive());

    platform::CProcess missing;
    EXPECT_FALSE(missing.Start({DataRoot() + "/no-such-program"}));
    EXPECT_FALSE(missing.ErrorText().empty());
    // An object whose start failed has no process to wait for.
    EXPECT_EQ(missing.Wait(0), WAIT_FAILED);
    EXPECT_FALSE(missing.Start({}));
}

TEST(Process, AChildLetGoIsCollectedWhenItEnds) {
    int pid = 0;
    {
        platform::CProcess child;
        ASSERT_TRUE(child.Start({HelperPath("winpeer"), "sleep", "200"}));
        // The pid is kept because the object is destroyed at the end of the scope, while the child
        // still sleeps for 200 ms.
        pid = child.Pid();
    }
    // No zombie stays behind once it ended.
    std::string proc = "/proc/" + std::to_string(pid);
    auto start = std::chrono::steady_clock::now();
    // Polls every 10 ms for up to 10 s; the /proc entry stays for as long as an ended child has
    // not been reaped.
    while (access(proc.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(access(proc.c_str(), F_OK), 0);
}

TEST(InstanceLock, OneHolderPerNameAndTheLockGoesWithItsProcess) {
    platform::CInstanceLock lock;
    ASSERT_TRUE(lock.Acquire("{74FBE24B-0585-4bae-AE39-1F4330FB38E3}"));
    // Acquiring a name this object already holds succeeds again.
    EXPECT_TRUE(lock.Acquire("{74FBE24B-0585-4bae-AE39-1F4330FB38E3}"));

    corvanta::test::ChildProcess peer;
    ASSERT_TRUE(peer.Start({HelperPath("winpeer")}));
    // Skips other output of the peer until a line starts with "lock "; if the output ends first,
    // the result is "(none)".
    auto lockLine = [&](const std::string& name) {
        peer.WriteLine("lock " + name);
        while (auto line = peer.ReadLine())
            if (line->rfind("lock ", 0) == 0)
                return *line;
        return std::string("(none)");
    };
    // While this process holds the name, the peer answers "lock 0"; after Release it answers "lock
    // 1".
    EXPECT_EQ(lockLine("{74FBE24B-0585-4bae-AE39-1F4330FB38E3}"), "lock 0");
    lock.Release();
    EXPECT_EQ(lockLine("{74FBE24B-0585-4bae-AE39-1F4330FB38E3}"), "lock 1");
    platform::CInstanceLock second;
    // After the peer's "lock 1" the name is taken, so a second object here is refused it, while
    // another name is still free.
    EXPECT_FALSE(second.Acquire("{74FBE24B-0585-4bae-AE39-1F4330FB38E3}"));
    EXPECT_TRUE(second.Acquire("Updivo"));
    peer.Kill();
    peer.Wait();
    // Killing the peer frees its lock without any release, so this object gets the name again.
    EXPECT_TRUE(lock.Acquire("{74FBE24B-0585-4bae-AE39-1F4330FB38E3}"));

    platform::CInstanceLock bad;
    for (const char* name : {"", "../escape", "a/b", ".hidden", "with space"})
        EXPECT_FALSE(bad.Acquire(name)) << name;
    // 101 characters is over the length that Acquire accepts.
    EXPECT_FALSE(bad.Acquire(std::string(101, 'n')));
}
