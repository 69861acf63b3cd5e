#include "camera/OcelApp.h"
#include "common/SkeyraLog.h"
#include "platform/Registry.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/head/HeadTestSupport.h"
#include "webserver/ServerBounds.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

using namespace corvanta::test;

TEST(Lumivue, TwoCamerasStartingTogetherTakeDifferentPorts) {
    HeadService service;
    RecordingWindow parent;
    std::string boxLog = DataRoot() + "/boxes.log";
    setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
    std::string ph = "ph=" + std::to_string(parent.Id());
    // Both open the synthetic camera, so that no camera dialog holds their start.
    for (const char* cam : {"camA", "camB"})
        StoreString(CameraKey(cam) + "\\VideoDriver", "DevicePath", "synthetic:0");
    const DWORD first = static_cast<DWORD>(ListTakenFirstStartPorts(2));
    ChildProcess a, b;
    ASSERT_TRUE(a.Start({HelperPath("lumivue"), ph, "ini=camA.ini"}));
    ASSERT_TRUE(b.Start({HelperPath("lumivue"), "ini=camB.ini", ph}));

    auto port = [](const std::string& cam) -> DWORD {
        platform::CRegKey key;
        DWORD value = 0, size = 4;
        if (key.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues\\" + cam + "\\HttpSvr") ||
            key.QueryValue("Port", nullptr, &value, &size))
            return 0;
        return value;
    };
    EXPECT_TRUE(WaitFor([&] { return port("camA") && port("camB"); }, 60000));
    a.Kill(SIGTERM);
    b.Kill(SIGTERM);
    // The parent answers the cameras' records while they end.
    std::optional<int> endA, endB;
    EXPECT_TRUE(WaitFor(
        [&] {
            endA = endA ? endA : a.Wait(std::chrono::milliseconds(0));
            endB = endB ? endB : b.Wait(std::chrono::milliseconds(0));
            return endA && endB;
        },
        60000));
    EXPECT_EQ(endA, 0);
    EXPECT_EQ(endB, 0);
    std::set<DWORD> ports{port("camA"), port("camB")};
    EXPECT_EQ(ports, (std::set<DWORD>{first, first + 10}));
    std::ifstream in(boxLog);
    std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(shown, "") << "a box was shown";
}

// A camera still ending after its test removed the data root makes nothing there again: no log, no
// archive folder, no runtime folder brings the removed root back.
TEST(Lumivue, ACameraEndingAfterItsDataRootWasRemovedLeavesItRemoved) {
    const std::string root = DataRoot();
    ChildProcess head; // not HeadService: its stop needs the root
    ASSERT_TRUE(head.Start({HelperPath("tiltrax-service")}));
    ASSERT_EQ(head.ReadLine(std::chrono::seconds(20)).value_or("<none>"), "ready");
    RecordingWindow parent;
    setenv("CORVANTA_MESSAGEBOX_LOG", "/dev/null", 1); // boxes are kept, never shown
    const int port = FreePorts(2);
    PrepareCamera("cam1", port);
    ChildProcess camera;
    ASSERT_TRUE(camera.Start({HelperPath("lumivue"), "ph=" + std::to_string(parent.Id()), "ini=cam1.ini"}));
    ASSERT_TRUE(WaitFor([&] { return Accepts(port + 1); }, 60000));

    std::filesystem::remove_all(root);
    camera.Kill(SIGTERM);
    std::optional<int> end;
    EXPECT_TRUE(
        WaitFor([&] { return (end = camera.Wait(std::chrono::milliseconds(0))).has_value(); }, 60000));
    EXPECT_FALSE(std::filesystem::exists(root));
    std::filesystem::create_directory(root); // for what the test's own objects do as they end
}

// At a descriptor limit that leaves the web server no connection beside what the rest of the camera
// keeps, the camera refuses to start, with its exit code and a line in the log (at the smallest
// limits it would die in GLib otherwise); at one that leaves the command socket none, it starts and
// serves, and says that the command socket is off instead of listening without ever serving.
TEST(Lumivue, AtLowDescriptorLimitsItRefusesToStartOrSaysWhichServerIsOff) {
    HeadService service;
    RecordingWindow parent;
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    const int port = FreePorts(2);
    PrepareCamera("cam1", port);
    auto start = [&](ChildProcess& camera, int limit) {
        return camera.Start({"/usr/bin/prlimit", "--nofile=" + std::to_string(limit), HelperPath("lumivue"),
                             "ph=" + std::to_string(parent.Id()), "ini=cam1.ini"});
    };
    auto logged = [] {
        CSkeyraLog log;
        std::ifstream in(log.GetPath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const int limit : {32, 65}) {
        SCOPED_TRACE(limit);
        ChildProcess camera;
        ASSERT_TRUE(start(camera, limit));
        EXPECT_EQ(camera.Wait(std::chrono::seconds(60)), COcelApp::kExitTooFewDescriptors);
        EXPECT_NE(logged().find("lumivue does not start: the descriptor limit (" + std::to_string(limit) +
                                ") leaves its web server no room; it needs at least 66"),
                  std::string::npos);
    }
    const int limit = 80; // eight HTTP connections, none on the command socket
    ASSERT_GT(BoundsForDescriptorLimit(limit).httpConnections, 0);
    ASSERT_EQ(BoundsForDescriptorLimit(limit).commandConnections, 0);
    ChildProcess camera;
    ASSERT_TRUE(start(camera, limit));
    EXPECT_TRUE(WaitFor(
        [&] {
            return logged().find("The command socket is off: the descriptor limit (80)") != std::string::npos;
        },
        60000));
    EXPECT_TRUE(WaitFor([&] { return Accepts(port); }, 60000));
    EXPECT_FALSE(Accepts(port + 1));
    camera.Kill(SIGTERM);
    std::optional<int> end;
    EXPECT_TRUE(
        WaitFor([&] { return (end = camera.Wait(std::chrono::milliseconds(0))).has_value(); }, 60000));
    EXPECT_EQ(end, 0);
}
