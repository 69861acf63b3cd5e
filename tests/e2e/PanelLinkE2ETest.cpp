// The camera under camera-host, the panel's stand-in, each a process of its own beside the head
// service stand-in: the cell's requests, records from a process that is not the cell, the rights
// wait when the panel goes, and the panel's shared records as the camera reads them.
#include "camera/Relations.h"
#include "common/SkeyraLog.h"
#include "platform/DriveKey.h"
#include "platform/MessageBox.h"
#include "platform/NamedMapping.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

using namespace corvanta::test;

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ProcessRuns(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// camera-host with one camera; its output lines are kept as they are read.
class Host {
public:
    Host(const std::string& camera, std::vector<std::string> options = {}) : m_camera(camera) {
        PrepareCamera(camera, FreePorts(2));
        options.insert(options.begin(), HelperPath("camera-host"));
        options.push_back(camera);
        EXPECT_TRUE(m_child.Start(options));
        EXPECT_TRUE(
            WaitLine([](const std::string& line) { return line.rfind("started lumivue pid ", 0) == 0; }));
        for (const auto& line : lines)
            if (line.rfind("started lumivue pid ", 0) == 0)
                cameraPid = std::stoi(line.substr(20));
    }

    // Reads lines until one satisfies the test, at most timeout.
    bool WaitLine(const std::function<bool(const std::string&)>& test,
                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        for (const auto& line : lines)
            if (test(line))
                return true;
        const auto until = Clock::now() + timeout;
        while (Clock::now() < until) {
            auto line = m_child.ReadLine(std::chrono::milliseconds(200));
            if (!line)
                continue;
            lines.push_back(*line);
            if (test(*line))
                return true;
        }
        return false;
    }
    bool WaitLine(const std::string& exact, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return WaitLine([&](const std::string& line) { return line == exact; }, timeout);
    }
    std::size_t Count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& line : lines)
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // `camera-host ctl CAMERA ...`: what it printed.
    std::string Ctl(const std::vector<std::string>& words) {
        std::vector<std::string> argv{HelperPath("camera-host"), "ctl", m_camera};
        argv.insert(argv.end(), words.begin(), words.end());
        return RunProgram(argv).out;
    }
    // The camera takes records once its creation is complete: ask with code 6 until it answers.
    bool WaitReady() {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until) {
            if (Ctl({"send", "6"}) == "reply 1\n")
                return true;
            WaitLine([](const std::string&) { return false; }, std::chrono::milliseconds(200));
        }
        return false;
    }

    ChildProcess& Child() { return m_child; }
    std::vector<std::string> lines;
    int cameraPid = 0;

private:
    std::string m_camera;
    ChildProcess m_child;
};

class PanelLinkE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Boxes are answered and written down, never shown.
        setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
    }
    HeadService service;
    const std::string boxLog = DataRoot() + "/boxes.log";
};

} // namespace

TEST_F(PanelLinkE2E, CodeEightEndsTheCameraThroughItsClose) {
    Host host("cam1");
    ASSERT_TRUE(host.WaitReady());
    const std::string reply = host.Ctl({"send", "8"});
    // The camera shuts down before it answers, which may take longer than the cell waits.
    EXPECT_TRUE(reply == "reply 1\n" || reply == "no reply\n") << reply;
    ASSERT_TRUE(host.WaitLine("lumivue ended with code 0"));
    EXPECT_NE(ReadFile(CSkeyraLog().GetPath()).find("*****************Skeyra Closed*****************"),
              std::string::npos);
    host.Child().Kill(SIGTERM);
    EXPECT_EQ(host.Child().Wait(), 0);
}

TEST_F(PanelLinkE2E, DestroyingTheCellEndsTheCamera) {
    Host host("cam1");
    ASSERT_TRUE(host.WaitReady());
    const auto start = Clock::now();
    EXPECT_EQ(host.Ctl({"destroy"}), "ok\n");
    ASSERT_TRUE(host.WaitLine("lumivue ended with code 0"));
    std::cout << "the camera ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
              << " ms after the cell went (its parent watch ticks every 1000 ms)\n";
    EXPECT_EQ(host.Child().Wait(), 0);
    EXPECT_EQ(ReadFile(boxLog), "") << "a box was shown";
}

TEST_F(PanelLinkE2E, RecordsFromAProcessThatIsNotTheCellAreRefused) {
    Host host("cam1");
    ASSERT_TRUE(host.WaitReady());
    // Another process names the cell's window as the sender: refused, and the camera runs on.
    EXPECT_EQ(host.Ctl({"forge", "8"}), "reply 0\n");
    EXPECT_EQ(host.Ctl({"forge", "16", "0"}), "reply 0\n");
    EXPECT_TRUE(ProcessRuns(host.cameraPid));
    EXPECT_EQ(host.Ctl({"send", "6"}), "reply 1\n");
    EXPECT_EQ(host.Count("record code 15 "), 0u);
    host.Ctl({"send", "8"});
    EXPECT_TRUE(host.WaitLine("lumivue ended with code 0"));
}

TEST_F(PanelLinkE2E, APanelThatGoesDuringARightsWaitEndsTheCamera) {
    Host host("cam1", {"--rights=none"});
    ASSERT_TRUE(host.WaitReady());
    // Settings without an owner: the camera asks for rights and waits; the cell's 100 ms pass.
    EXPECT_EQ(host.Ctl({"send", "16"}), "no reply\n");
    ASSERT_TRUE(host.WaitLine("rights none"));
    // A second request during the wait is refused unasked.
    EXPECT_EQ(host.Ctl({"send", "16"}), "reply 1\n");
    EXPECT_EQ(host.Count("record code 15 "), 1u);
    EXPECT_TRUE(ProcessRuns(host.cameraPid));

    const auto start = Clock::now();
    host.Child().Kill(SIGKILL);
    host.Child().Wait();
    bool ended = false;
    while (!ended && Clock::now() < start + std::chrono::seconds(30)) {
        ended = !ProcessRuns(host.cameraPid);
        if (!ended)
            WaitFor([] { return false; }, 100);
    }
    EXPECT_TRUE(ended);
    std::cout << "the camera ended "
              << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
              << " ms after the panel was killed\n";
}

TEST_F(PanelLinkE2E, TheHostsRelationsAreWhatTheCameraReads) {
    Host host("cam1", {"--relations=front>cam1;cam1<"});
    CRelationsReader reader;
    reader.SetName("cam1");
    reader.Update(FALSE);
    EXPECT_EQ(reader.OwnRole(), -1);
    EXPECT_EQ(reader.FollowedCount(), 1);
    EXPECT_FALSE(reader.IsAnyMasterCapturing());
    EXPECT_EQ(host.Ctl({"status", "front", "1"}), "ok\n");
    EXPECT_TRUE(reader.IsAnyMasterCapturing());

    // The panel rewrites the table (the other bank) and holds the mutex past the camera's wait.
    EXPECT_EQ(host.Ctl({"relations", "front>side;cam1;side<"}), "ok\n");
    EXPECT_EQ(host.Ctl({"hold"}), "ok\n");
    {
        platform::CMessageBoxRecorder boxes;
        reader.Update(FALSE);
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].text,
                  "Unable to acquire Mutex lock for GetNewRelations(). Please restart Gridvue.");
    }
    EXPECT_EQ(reader.OwnRole(), -1); // the view as it was
    EXPECT_TRUE(reader.IsAnyMasterCapturing());
    EXPECT_EQ(host.Ctl({"release"}), "ok\n");
    reader.Update(FALSE);
    EXPECT_EQ(reader.OwnRole(), 0);
    EXPECT_FALSE(reader.IsAnyMasterCapturing());
}

TEST_F(PanelLinkE2E, TheCameraAndTheHostGiveATmpfsFolderOneDriveKey) {
    std::string mount;
    BYTE key = 0;
    for (const auto& system : platform::MountedFileSystems())
        if (system.type == "tmpfs" && system.key && mount.empty()) {
            mount = system.mountPoint;
            key = system.key;
        }
    if (mount.empty())
        GTEST_SKIP() << "no tmpfs is mounted here";
    Host host("cam1");
    const std::string folder = mount + "/corvanta-motion";
    bool needsPair = false;
    EXPECT_EQ(platform::DriveKey(folder, needsPair), key);
    EXPECT_TRUE(needsPair);

    platform::CNamedMapping block;
    ASSERT_EQ(block.Open("{FDA5D270-41D3-4cb5-9FAF-11D4D04D589F}", 260), ERROR_SUCCESS);
    const BYTE* pairs = static_cast<const BYTE*>(block.Data()) + 4;
    const int pair = platform::FindDrivePair(pairs, 128, key);
    ASSERT_GE(pair, 0);
    EXPECT_EQ(pairs[2 * pair + 1], 0);
    EXPECT_EQ(host.Ctl({"flag", folder, "1"}), "ok\n");
    EXPECT_EQ(pairs[2 * pair + 1], 1);

    // A relative folder needs no pair.
    EXPECT_EQ(platform::DriveKey("motion", needsPair), 0);
    EXPECT_FALSE(needsPair);
}
