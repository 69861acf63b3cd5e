#include "platform/Registry.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>

using namespace corvanta::test;

TEST(Lumivue, TwoCamerasStartingTogetherTakeDifferentPorts) {
    HeadService service;
    RecordingWindow parent;
    std::string boxLog = DataRoot() + "/boxes.log";
    setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
    std::string ph = "ph=" + std::to_string(parent.Id());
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
    EXPECT_EQ(a.Wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(b.Wait(std::chrono::seconds(30)), 0);
    std::set<DWORD> ports{port("camA"), port("camB")};
    EXPECT_EQ(ports, (std::set<DWORD>{9000, 9010}));
    std::ifstream in(boxLog);
    EXPECT_FALSE(in.good() && in.peek() != std::ifstream::traits_type::eof()) << "a box was shown";
}
