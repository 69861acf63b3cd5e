// replayo's start-up as its own process: one player per instance, and the rights gate through the
// panel (camera-host stands in for it) when the panel protects the player.
#include "common/RightsRequest.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

using namespace corvanta::test;
using namespace std::chrono_literals;

namespace {

// Reads the whole file byte for byte; a file that cannot be opened gives an empty string, which
// the final check of the last test accepts the same as an empty log.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes ProtectReplayo with any registry type and raw bytes; a failing ASSERT here only returns
// from this helper, so the calling test goes on.
void SetGate(DWORD type, const void* data, std::size_t size) {
    platform::CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvanta\\Gridvue\\Settings"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("ProtectReplayo", type, data, size), ERROR_SUCCESS);
}

void GateOn() {
    const DWORD one = 1;
    SetGate(REG_DWORD, &one, sizeof one);
}

class PlayerStartE2E : public ::testing::Test {
protected:
    // Message boxes are logged to boxLog instead of shown, so a test can read what text a player
    // would have displayed.
    void SetUp() override { setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1); }
    // Prepends the replayo helper as argv[0]; args is taken by value, so the caller's list is left
    // as it was.
    bool Start(ChildProcess& player, std::vector<std::string> args) {
        args.insert(args.begin(), HelperPath("replayo"));
        return player.Start(args);
    }
    // The player is still there after the host said what it answered (it shows its dialog or waits).
    static bool Runs(ChildProcess& player) { return !player.Wait(300ms).has_value(); }
    // Takes the first token after the 12-character prefix, so "host window 42 ..." gives "42"; if
    // no such line arrives, the result stays empty.
    static std::string HostWindow(Host& host) {
        std::string id;
        host.WaitLine([&](const std::string& line) {
            if (line.rfind("host window ", 0) != 0)
                return false;
            std::istringstream in(line.substr(12));
            in >> id;
            return true;
        });
        return id;
    }
    const std::string boxLog = DataRoot() + "/boxes.log";
};

} // namespace

// The first player owns the instance name, so the second exits with 0; once the first is killed,
// the third must be able to take the name again.
TEST_F(PlayerStartE2E, OnePlayerPerInstanceAlsoAfterTheFirstWasKilled) {
    const std::string name = "CorvantaSurveillanceViewercam10A284368-9550-2459-0E24-AC60DD88A894";
    ChildProcess first, second, third;
    ASSERT_TRUE(Start(first, {"-instance", name, "-path", "/nowhere "}));
    platform::CNamedMutex probe;
    // The named object appears only once the first player has claimed the instance, so the second
    // is started after that point.
    ASSERT_TRUE(WaitFor([&] { return probe.Open(name) == ERROR_SUCCESS; }, 30000));
    probe.Close();
    ASSERT_TRUE(Start(second, {"-instance", name}));
    EXPECT_EQ(second.Wait(60s), 0);
    EXPECT_TRUE(Runs(first));
    // SIGKILL gives the first player no chance to clean up, which is the case the test name
    // covers.
    first.Kill(SIGKILL);
    first.Wait();
    ASSERT_TRUE(Start(third, {"-instance", name}));
    EXPECT_TRUE(WaitFor([&] { return probe.Open(name) == ERROR_SUCCESS; }, 30000));
    probe.Close();
    EXPECT_TRUE(Runs(third));
    // Without an instance no other player is looked for.
    ChildProcess plain;
    ASSERT_TRUE(Start(plain, {}));
    EXPECT_TRUE(Runs(plain));
}

TEST_F(PlayerStartE2E, TheGateAsksThePanelAndFollowsItsAnswer) {
    HeadService service;
    GateOn();
    // No argument at all: the message, nothing asked.
    {
        ChildProcess player;
        ASSERT_TRUE(Start(player, {}));
        EXPECT_EQ(player.Wait(60s), 0);
        EXPECT_NE(ReadFile(boxLog).find("Please start Surveillance Player from Gridvue."), std::string::npos);
    }
    struct Case {
        std::vector<std::string> hostOptions;
        bool shows; // the dialog comes up
    };
    const Case cases[] = {
        {{}, true}, {{"--rights=refuse"}, false}, {{"--answer-zero"}, false}, {{"--rights=one"}, false}};
    for (const Case& c : cases) {
        // Labels failure messages with the host option, or with "grant" when the host runs with
        // its defaults.
        const std::string what = c.hostOptions.empty() ? "grant" : c.hostOptions[0];
        Host host("cam1", c.hostOptions);
        const std::string window = HostWindow(host);
        ASSERT_FALSE(window.empty());
        ChildProcess player;
        ASSERT_TRUE(Start(player, {"-hwnd", window, "-path", "/nowhere "}));
        // The trailing space after the pid keeps a pid of 12 from matching a line for pid 123.
        const std::string sent = "record code 15 text \"track\" pid " + std::to_string(player.Pid()) + " ";
        EXPECT_TRUE(host.WaitLine([&](const std::string& l) { return l.rfind(sent, 0) == 0; })) << what;
        if (c.shows) {
            EXPECT_TRUE(host.WaitLine("rights grant")) << what;
            EXPECT_TRUE(Runs(player)) << what;
            // Both events are reset: the next request starts clean.
            platform::CNamedEvent granted, refused;
            ASSERT_EQ(granted.Open(kRightsGrantedEvent), ERROR_SUCCESS);
            ASSERT_EQ(refused.Open(kRightsRefusedEvent), ERROR_SUCCESS);
            // Wait(0) returning WAIT_TIMEOUT means the event is not signalled.
            EXPECT_EQ(granted.Wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
            EXPECT_EQ(refused.Wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
            // A granted player keeps running, so it is killed before the next case.
            player.Kill(SIGKILL);
        } else {
            EXPECT_EQ(player.Wait(60s), 0) << what;
        }
        // Each case gets a fresh host, started with that case's options.
        host.Child().Kill(SIGTERM);
        host.Child().Wait();
    }
}

TEST_F(PlayerStartE2E, AWaitEndsWhenThePanelGoesAndNoRequestGoesWhileAnotherWaits) {
    HeadService service;
    GateOn();
    {
        Host host("cam1", {"--rights=none"});
        const std::string window = HostWindow(host);
        ChildProcess player;
        ASSERT_TRUE(Start(player, {"-hwnd", window}));
        EXPECT_TRUE(host.WaitLine("rights none"));
        EXPECT_FALSE(player.Wait(5s).has_value()); // still waiting for the panel's answer
        host.Child().Kill(SIGKILL);
        host.Child().Wait();
        // Killing the panel ends the player's wait, and the player exits with 0.
        EXPECT_EQ(player.Wait(60s), 0);
    }
    // Another request waits (the request mutex is held): refused at once, nothing sent.
    platform::CNamedMutex request;
    ASSERT_EQ(request.Create(kRightsRequestMutex), ERROR_SUCCESS);
    // The test itself holds the request mutex, taken without waiting, for as long as the player
    // runs.
    ASSERT_EQ(request.Lock(0), static_cast<DWORD>(WAIT_OBJECT_0));
    Host host("cam1");
    const std::string window = HostWindow(host);
    ChildProcess player;
    ASSERT_TRUE(Start(player, {"-hwnd", window}));
    EXPECT_EQ(player.Wait(60s), 0);
    // No rights request reached the host while the mutex was held.
    EXPECT_EQ(host.Count("record code 15 "), 0u);
    request.Unlock();
}

// The REG_SZ "1" and a DWORD of 0 each leave the gate off: the player keeps running and shows no
// message.
TEST_F(PlayerStartE2E, OnlyANonZeroDwordTurnsTheGateOn) {
    const DWORD zero = 0;
    struct Case {
        DWORD type;
        const void* data;
        std::size_t size;
    };
    // The string's size of 2 counts its terminating NUL.
    for (const Case c : {Case{REG_SZ, "1", 2}, Case{REG_DWORD, &zero, sizeof zero}}) {
        SetGate(c.type, c.data, c.size);
        ChildProcess player;
        ASSERT_TRUE(Start(player, {}));
        EXPECT_TRUE(Runs(player)) << c.type;
        player.Kill(SIGKILL);
        player.Wait();
    }
    // Neither case produced a message box.
    EXPECT_EQ(ReadFile(boxLog), "");
}
