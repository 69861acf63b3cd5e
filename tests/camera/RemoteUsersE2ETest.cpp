// The camera's command socket serves the remote users' codes: a lumivue on the synthetic camera,
// on a session bus of its own with the voice-call service stand-in.

#include "tests/camera/CameraTestSupport.h"
#include "tests/fixtures/cs/CommandClient.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace corvanta::test;

namespace {

// A file that is missing or empty gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The log's lines without their time and caller.
std::string Calls(const std::string& log, const std::string& pid) {
    // Each log line is taken as time, tab, caller pid, tab, then the call with its own
    // tab-separated arguments. Lines from other pids are dropped.
    std::istringstream in(ReadFile(log));
    std::string calls;
    for (std::string line; std::getline(in, line);) {
        const std::size_t time = line.find('\t');
        // With no tab at all, time + 1 wraps to 0 and the second search also finds nothing, so the
        // line is skipped.
        const std::size_t caller = line.find('\t', time + 1);
        if (caller == std::string::npos || line.substr(time + 1, caller - time - 1) != pid)
            continue;
        // For example, "t\t4711\tHangUp" with pid "4711" adds "HangUp\n".
        calls += line.substr(caller + 1) + "\n";
    }
    return calls;
}

} // namespace

TEST(LumivueRemoteUsers, ListsTalkButtonsAndAVoiceCall) {
    HeadService head;
    RecordingWindow parent;
    const std::string log = DataRoot() + "/vocalix.log";
    ChildProcess voice;
    ASSERT_TRUE(voice.Start({HelperPath("vocalix-service"), "--port", "40000", "--log", log}));
    ASSERT_EQ(voice.ReadLine(std::chrono::seconds(30)).value_or("<none>"), "ready");
    // A first start chooses its ports (9000 and up, below the ephemeral ports of other tests).
    ListTakenFirstStartPorts();
    StoreString(CameraKey("cam1") + "\\VideoDriver", "DevicePath", "synthetic:0");
    StoreDword(CameraKey("cam1") + "\\HttpSvr", "AllowGuests", 1);
    const std::string boxes = DataRoot() + "/boxes.log";
    // Message boxes are written to this file instead of being shown. Its text is attached to the
    // wait failure below and must stay empty to the end.
    setenv("CORVANTA_MESSAGEBOX_LOG", boxes.c_str(), 1);
    ChildProcess camera;
    ASSERT_TRUE(camera.Start({HelperPath("lumivue"), "ph=" + std::to_string(parent.Id()), "ini=cam1.ini"}));
    int port = 0;
    // Polls for up to 60000 ms until the PHPSocket Port value is non-zero and that port also
    // accepts connections, since the value alone may appear before the server listens.
    ASSERT_TRUE(WaitFor(
        [&] {
            platform::CRegKey key;
            DWORD value = 0, size = 4;
            if (key.Open(HKEY_LOCAL_MACHINE, CameraKey("cam1") + "\\PHPSocket") == 0 &&
                key.QueryValue("Port", nullptr, &value, &size) == 0 && value != 0 &&
                Accepts(static_cast<int>(value)))
                port = static_cast<int>(value);
            return port != 0;
        },
        60000))
        << ReadFile(boxes);
    const cstest::CCsClient client(port);
    const std::string pid = std::to_string(camera.Pid());

    // A guest logs on and is given the user id guest00.
    EXPECT_EQ(client.cs("LN", "127.0.0.1", "guest", "", "guest").rfind("&userID=guest00&", 0), 0u);
    const std::string users = client.cs("Gu", "console", "127.0.0.1");
    // The console's user list begins with the guest and its address.
    EXPECT_EQ(users.rfind("Succ=TRUE&users=guest00:127.0.0.1:guest#<R>", 0), 0u) << users;
    // A guest may not list users or start a voice call. None of the refused or CI requests reaches
    // the voice service, so no call from this camera's pid is logged.
    EXPECT_EQ(client.cs("Gu", "guest00", "127.0.0.1"), "Succ=FALSE\n");
    EXPECT_EQ(client.cs("CS", "guest00", "127.0.0.1", "5004"), "Succ=FALSE&reason=reason\n");
    EXPECT_EQ(cstest::SendServing(port, cstest::Request("CI", {"guest00", "127.0.0.1"}), true).reply,
              "Succ=TRUE");
    EXPECT_EQ(Calls(log, pid), "");

    // The console's call request is answered with the service's port 40000. The service then logs
    // BeginSession, HangUp, PlaceCall (with the caller's address, port 5004 and the camera's pid)
    // and GetCallInfo. The wait for GetCallInfo comes first because the calls arrive after the
    // reply.
    EXPECT_EQ(client.cs("CS", "console", "127.0.0.1", "5004"), "Succ=TRUE&port=40000\n");
    EXPECT_TRUE(WaitFor([&] { return Calls(log, pid).find("GetCallInfo") != std::string::npos; }, 60000));
    EXPECT_EQ(Calls(log, pid),
              "BeginSession\nHangUp\nPlaceCall\t127.0.0.1\t5004\t" + pid + "\nGetCallInfo\n");

    // The camera's end ends the voice session.
    camera.Kill(SIGTERM);
    std::optional<int> end;
    EXPECT_TRUE(WaitFor(
        [&] {
            // A zero timeout polls for the exit without blocking, so WaitFor keeps control of the
            // overall limit.
            end = camera.Wait(std::chrono::milliseconds(0));
            return end.has_value();
        },
        60000));
    EXPECT_EQ(end, 0);
    EXPECT_EQ(ReadFile(boxes), "") << "a box was shown";
    EXPECT_EQ(Calls(log, pid),
              "BeginSession\nHangUp\nPlaceCall\t127.0.0.1\t5004\t" + pid + "\nGetCallInfo\nEndSession\n");
    voice.Kill(SIGTERM);
    voice.Wait();
}
