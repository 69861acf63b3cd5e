#include "camera/SettingsTable.h"

#include "common/Settings.h"
#include "platform/DataRoot.h"
#include "platform/NamedMutex.h"
#include "tests/camera/PortMutexHolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace corvanta::test;

namespace {

std::unique_ptr<CSettings> CameraTree(const std::string& instance) {
    auto root = std::make_unique<CSettings>();
    root->SetId(kLumivueSettingsId);
    root->SetKey(HKEY_LOCAL_MACHINE, std::string(kInstancesKey) + "\\" + instance);
    root->SetGlobalsKey(HKEY_LOCAL_MACHINE, kGlobalsKey);
    EXPECT_EQ(root->Load(), ERROR_SUCCESS);
    return root;
}

// Registration as start-up does it: rows before the ports, the port choice, the rest, Save(-1).
int Register(CSettings& root, const std::string& instance) {
    SettingsContext context{"/data/", instance};
    RegisterRows(root, 0, FirstPortRow(), context, 0);
    int port = ChooseHttpPort(root);
    RegisterRows(root, FirstPortRow(), SettingsKeyTable().size(), context, port);
    EXPECT_EQ(root.Save(-1), ERROR_SUCCESS);
    return port;
}

std::string Query(const std::string& key, const std::string& value) {
    auto r = RunProgram({HelperPath("corvanta-reg"), "query", "HKLM\\" + key, value});
    return r.status == 0 ? r.out : "<missing>";
}

} // namespace

TEST(SettingsTable, FirstStartWritesEveryDefault) {
    auto root = CameraTree("cam1");
    EXPECT_EQ(Register(*root, "cam1"), 9000);
    EXPECT_EQ(SettingsKeyTable().size(), 116u);

    std::string cam = std::string(kInstancesKey) + "\\cam1";
    EXPECT_EQ(Query(cam + "\\HD", "RX_MIN"), "4294967216\n");
    EXPECT_EQ(Query(cam + "\\HttpSvr", "Port"), "9000\n");
    EXPECT_EQ(Query(cam + "\\HttpSvr", "DefaultPort"), "9000\n");
    EXPECT_EQ(Query(cam + "\\PHPSocket", "Port"), "9001\n");
    EXPECT_EQ(Query(cam + "\\VideoDriver", "Update"), "0\n"); // scope 8 is written by Save(-1)
    EXPECT_EQ(Query(cam + "\\Capture\\Motion", "Directory"), "/data/HTTPRoot/Motion_cam1/\n");
    EXPECT_EQ(Query(cam + "\\HttpSvr", "Home"), "/data/HTTPRoot\n");
    EXPECT_EQ(Query(std::string(kGlobalsKey) + "\\HttpSvr", "PortsUsed"), ",9000\n");
    EXPECT_EQ(Query(std::string(kGlobalsKey) + "\\Capture", "FreeDiskSpaceLimit"), "600\n");
    EXPECT_EQ(Query(cam + "\\Capture", "FreeDiskSpaceLimit"), "<missing>");
    EXPECT_DOUBLE_EQ(root->GetDouble("HD\\RX_DEGREES_PER_IMAGE"), 44.7599983215332);
    EXPECT_DOUBLE_EQ(root->GetDouble("HD\\RY_DEGREES_PER_IMAGE"), 38.599998474121094);
    EXPECT_EQ(root->GetString("Alarms\\EmailAlarmBody")
                  .find("This Email is sent by Gridvue according to your "
                        "requirement.\nPlease visit "),
              0u);

    // Every row lands in its own node, even where a bare name repeats in other nodes ("Port").
    for (const auto& row : SettingsKeyTable()) {
        std::string path = row.path;
        std::string node = path.substr(0, path.find_last_of('\\'));
        ASSERT_NE(root->FindNode(node), nullptr) << path;
        EXPECT_NE(root->FindNode(node)->FindOption(path.substr(path.find_last_of('\\') + 1)), nullptr)
            << path;
        EXPECT_EQ(root->FindOption(path)->GetFlags(), row.scope) << path;
    }
}

TEST(SettingsTable, TheFtpPasswordIsStoredSealed) {
    const std::string alarms = std::string(kInstancesKey) + "\\cam1\\Alarms";
    auto root = CameraTree("cam1");
    Register(*root, "cam1");
    ASSERT_TRUE(root->FindOption("Alarms\\FtpAlarmPassword")->IsSecret());
    ASSERT_TRUE(root->FindOption("Alarms\\FtpAlarmPassword")->SetString("ftp secret"));
    ASSERT_EQ(root->Save(-1), ERROR_SUCCESS);
    const std::string stored = Query(alarms, "FtpAlarmPassword");
    EXPECT_EQ(stored.rfind("sealed-v1:", 0), 0u) << stored;
    EXPECT_EQ(stored.find("ftp secret"), std::string::npos);

    auto again = CameraTree("cam1");
    Register(*again, "cam1");
    EXPECT_EQ(again->GetString("Alarms\\FtpAlarmPassword"), "ftp secret");
}

TEST(SettingsTable, LaterCamerasTakeTheNextFreePorts) {
    auto first = CameraTree("cam1");
    Register(*first, "cam1");
    auto second = CameraTree("cam2");
    EXPECT_EQ(Register(*second, "cam2"), 9010);
    EXPECT_EQ(second->GetString("HttpSvr\\PortsUsed"), ",9000,9010");
    EXPECT_EQ(second->GetDWord("PHPSocket\\Port"), 9011u);

    // A stored port wins and the list is left alone.
    auto again = CameraTree("cam1");
    EXPECT_EQ(Register(*again, "cam1"), 9000);
    EXPECT_EQ(again->GetDWord("HttpSvr\\Port"), 9000u);
    EXPECT_EQ(again->GetString("HttpSvr\\PortsUsed"), ",9000,9010");
}

TEST(SettingsTable, PortProposals) {
    auto root = CameraTree("probe");
    RegisterRows(*root, 0, FirstPortRow(), {"/data/", "probe"}, 0);
    struct Case {
        const char* http;
        const char* php;
        int start;
        int port;
    } cases[] = {
        {"", "", 0, 9000},
        {",9005", "", 0, 9020}, // 9000 and 9010 lie within 8 of it; the scan restarts after a move
        {",9000", ",9001", 0, 9010},
        {",9000,9010,9020", "", 0, 9030},
        {",9008", "", 0, 9020},
        {",9009", "", 0, 9000},
        {"", "", 9000, 9010},
        {"", "", 100, 9000},
        {",abc,9000", "", 0, 9010},
    };
    for (const auto& c : cases) {
        root->SetString("HttpSvr\\PortsUsed", c.http, 0);
        root->SetString("PHPSocket\\PortsUsed", c.php, 0);
        EXPECT_EQ(FindFreePort(*root, c.start), c.port) << c.http << " / " << c.php << " from " << c.start;
    }
    // A longer listed number does not hide the port: 9000 is not inside 19000.
    root->SetString("HttpSvr\\PortsUsed", ",19000", 0);
    EXPECT_EQ(ChooseHttpPort(*root), 9000);
    EXPECT_EQ(root->GetString("HttpSvr\\PortsUsed"), ",19000,9000");
}

// The port choice waits for the port mutex only so long (it runs on the GUI thread at start-up):
// another holder that keeps it makes the choice fail, never take a port it could not list alone.
TEST(SettingsTable, APortMutexHeldTooLongFailsThePortChoice) {
    auto root = CameraTree("cam1");
    RegisterRows(*root, 0, FirstPortRow(), {"/data/", "cam1"}, 0);
    // Let go at the latest after 20 s, so that a choice that waits for ever fails rather than hangs.
    PortMutexHolder holder(std::chrono::seconds(20));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ChooseHttpPort(*root), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPortMutexWaitMs - 20));
    holder.Release();
    EXPECT_EQ(root->GetString("HttpSvr\\PortsUsed"), "");

    // Once the mutex is free again the choice goes through.
    EXPECT_EQ(ChooseHttpPort(*root), 9000);
}

// Two cameras list their ports at the same moment, as their servers start: each read-modify-write
// of the shared list runs under the port mutex, so every one of the 200 entries stays.
TEST(SettingsTable, TwoCamerasListingPortsAtOnceLoseNoEntry) {
    auto root = CameraTree("cam1");
    // The test holds the shared value open, so it outlives the listers.
    root->RegisterString("HttpSvr\\PortsUsed", "", OPTION_SHARED);
    ChildProcess listers[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(listers[i].Start({HelperPath("port-lister"), "cam" + std::to_string(i + 2),
                                      std::to_string(100 + 100 * i), "100"}));
        ASSERT_EQ(listers[i].ReadLine(std::chrono::seconds(30)), std::optional<std::string>("ready"));
    }
    for (auto& lister : listers)
        ASSERT_TRUE(lister.WriteLine("go"));
    for (auto& lister : listers) {
        EXPECT_EQ(lister.ReadLine(std::chrono::seconds(60)), std::optional<std::string>("listed 100"));
        EXPECT_EQ(lister.Wait(), std::optional<int>(0));
    }
    std::vector<int> listed = ParsePortList(root->GetString("HttpSvr\\PortsUsed"));
    // The closing "," of the list reads as an entry 0.
    listed.erase(std::remove(listed.begin(), listed.end(), 0), listed.end());
    std::sort(listed.begin(), listed.end());
    std::vector<int> expected;
    for (int port = 100; port < 300; ++port)
        expected.push_back(port);
    EXPECT_EQ(listed, expected);
}

// A port is listed under the port mutex or not at all: while another holder keeps the mutex past
// the wait, the list is left as it is.
TEST(SettingsTable, APortIsListedOnlyUnderThePortMutex) {
    auto root = CameraTree("cam1");
    RegisterRows(*root, 0, SettingsKeyTable().size(), {"/data/", "cam1"}, 9000);
    root->SetString("HttpSvr\\PortsUsed", "9020,", 0);
    PortMutexHolder holder(std::chrono::seconds(20));
    EXPECT_FALSE(ListUsedPort(*root, "HttpSvr\\PortsUsed", 9000));
    holder.Release();
    EXPECT_EQ(root->GetString("HttpSvr\\PortsUsed"), "9020,");
    EXPECT_TRUE(ListUsedPort(*root, "HttpSvr\\PortsUsed", 9000));
    EXPECT_TRUE(ListUsedPort(*root, "HttpSvr\\PortsUsed", 9000));
    EXPECT_EQ(root->GetString("HttpSvr\\PortsUsed"), "9020,9000,");
}
