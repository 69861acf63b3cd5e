// lumivue under camera-host (the panel's cell stand-in) on an X server: the records the cell gets,
// the ports, the log, the display window inside the cell showing the synthetic camera, and how the
// camera ends with its cell.
#include "common/SkeyraLog.h"
#include "platform/Messages.h"
#include "tests/camera/CameraTestSupport.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace corvanta::test;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Hex(std::uint32_t id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%x", id);
    return buf;
}

// What the host printed, gathered until `done` holds (at most 60 s).
struct HostOutput {
    HWND hostWindow = 0;
    std::uint32_t hostNative = 0;
    int lumivuePid = 0;
    std::map<int, std::vector<std::string>> records; // code -> texts
    std::uint32_t embedded = 0;
    std::string ended;
};

bool ReadHost(ChildProcess& host, HostOutput& out, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        auto line = host.ReadLine(std::chrono::seconds(5));
        if (!line)
            continue;
        int a = 0, b = 0;
        unsigned native = 0;
        char text[1100] = {};
        if (std::sscanf(line->c_str(), "host window %d native %u", &a, &native) == 2) {
            out.hostWindow = a;
            out.hostNative = native;
        } else if (std::sscanf(line->c_str(), "started lumivue pid %d", &a) == 1) {
            out.lumivuePid = a;
        } else if (std::sscanf(line->c_str(), "record code %d text \"%1023[^\"]\" pid %d", &a, text, &b) ==
                       3 ||
                   std::sscanf(line->c_str(), "record code %d text \"\" pid %d", &a, &b) == 2) {
            out.records[a].push_back(text);
        } else if (std::sscanf(line->c_str(), "embedded %u", &native) == 1) {
            out.embedded = native;
        } else if (line->rfind("lumivue ended with code ", 0) == 0) {
            out.ended = line->substr(24);
        }
    }
    return true;
}

// Pixels of the picture whose hue is the synthetic subject's (205 +- 5), saturated enough to be it.
int SubjectPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 100 && std::abs(c.hsvHue() - 205) <= 5)
                ++count;
        }
    return count;
}

bool ProcessRuns(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The files of the data root's pipes folder.
std::set<std::string> PipeFiles() {
    std::set<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(DataRoot() + "/run/pipes", error))
        files.insert(entry.path().filename().string());
    return files;
}

} // namespace

TEST(CameraHost, TheCameraShowsItsVideoInsideTheHostAndEndsWithIt) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs under an X server (xvfb-run)";
    HeadService service;
    const std::string boxLog = DataRoot() + "/boxes.log";
    setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
    StoreString(CameraKey("cam1") + "\\VideoDriver", "DevicePath", "synthetic:0");
    const int port = ListTakenFirstStartPorts();
    ChildProcess host;
    ASSERT_TRUE(host.Start({HelperPath("camera-host"), "cam1"}));
    HostOutput out;
    ASSERT_TRUE(ReadHost(host, out,
                         [&] {
                             return out.records.count(0) && out.records.count(3) && out.records.count(17) &&
                                    out.embedded;
                         }))
        << "records seen: " << out.records.size();

    // Code 0 names a window of the camera's process; code 3 the port of a first start.
    const HWND display = std::atoi(out.records[0].front().c_str());
    EXPECT_EQ(platform::GetWindowProcessId(display), out.lumivuePid);
    EXPECT_EQ(out.records[3].back(), std::to_string(port));
    EXPECT_EQ(out.records[17].back(), "\\x01");
    EXPECT_TRUE(Accepts(port));
    EXPECT_TRUE(Accepts(port + 1));
    EXPECT_NE(ReadFile(CSkeyraLog().GetPath()).find("*****************Skeyra Started*****************"),
              std::string::npos);

    // The display window lives inside the host's window and shows the synthetic camera's disc.
    EXPECT_EQ(out.embedded, platform::GetWindowNativeId(display));
    RunResult tree = RunProgram({"/usr/bin/xwininfo", "-tree", "-id", Hex(out.hostNative)});
    EXPECT_NE(tree.out.find(Hex(out.embedded)), std::string::npos) << tree.out;
    int subject = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            QImage shot = QGuiApplication::primaryScreen()->grabWindow(out.embedded).toImage();
            subject = SubjectPixels(shot);
            return subject > 100;
        },
        20000))
        << subject;

    // The host closes: the camera's parent watch ends it, with code 0.
    host.Kill(SIGTERM);
    ASSERT_TRUE(ReadHost(host, out, [&] { return !out.ended.empty(); }));
    EXPECT_EQ(out.ended, "0");
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_EQ(ReadFile(boxLog), "") << "a box was shown";
}

// A camera killed with SIGKILL leaves its head notification pipe and its lock file, whose name no
// later camera takes over; the next camera's start removes them, and the pipes of live programs
// (another camera, the head service) stay.
TEST(CameraHost, ACameraKilledLeavesItsPipesToTheNextCamerasStart) {
    HeadService service;
    Host live("cam1");
    ASSERT_TRUE(live.WaitReady());
    const std::set<std::string> kept = PipeFiles();
    std::set<std::string> left;
    {
        Host killed("cam2");
        ASSERT_TRUE(killed.WaitReady());
        for (const auto& file : PipeFiles())
            if (!kept.count(file))
                left.insert(file);
        ASSERT_EQ(left.size(), 2u); // the socket and its lock file
        kill(killed.cameraPid, SIGKILL);
        ASSERT_TRUE(
            killed.WaitLine([](const std::string& line) { return line.rfind("lumivue ended", 0) == 0; }));
        for (const auto& file : left)
            EXPECT_TRUE(PipeFiles().count(file)) << file;
    }
    Host next("cam2");
    ASSERT_TRUE(next.WaitReady());
    const std::set<std::string> now = PipeFiles();
    for (const auto& file : left)
        EXPECT_FALSE(now.count(file)) << file;
    for (const auto& file : kept)
        EXPECT_TRUE(now.count(file)) << file;
}

TEST(CameraHost, AHostThatAnswersZeroIsToldSoAndItsDeathLeavesTheCameraRunning) {
    HeadService service;
    const std::string boxLog = DataRoot() + "/boxes.log";
    setenv("CORVANTA_MESSAGEBOX_LOG", boxLog.c_str(), 1);
    StoreString(CameraKey("cam2") + "\\VideoDriver", "DevicePath", "synthetic:0");
    ListTakenFirstStartPorts();
    ChildProcess host;
    ASSERT_TRUE(host.Start({HelperPath("camera-host"), "--answer-zero", "cam2"}));
    HostOutput out;
    ASSERT_TRUE(ReadHost(host, out, [&] { return out.records.count(0) && out.records.count(3); }));
    ASSERT_GT(out.lumivuePid, 0);

    // Without an answer to the greeting the camera does not watch its parent: it runs on.
    host.Kill(SIGKILL);
    host.Wait();
    EXPECT_FALSE(platform::IsWindow(out.hostWindow));
    std::this_thread::sleep_for(std::chrono::seconds(3)); // three periods of a parent watch
    EXPECT_TRUE(ProcessRuns(out.lumivuePid));

    // Ended by a signal, it leaves the boxes it showed in the log.
    kill(out.lumivuePid, SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(boxLog).find("(2)!") != std::string::npos; }, 30000));
    EXPECT_NE(ReadFile(boxLog).find("Lumivue\tCannot communicate with the parent window (2)!\t0"),
              std::string::npos)
        << ReadFile(boxLog);
}

TEST(CameraHost, CodeSixteenOpensTheSettingsSheet) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs under an X server (xvfb-run)";
    HeadService service;
    Host host("cam1");
    ASSERT_TRUE(host.WaitReady());
    // The cell's send waits while the sheet runs modally; it ends with the host's process group.
    ChildProcess sender;
    ASSERT_TRUE(sender.Start({HelperPath("camera-host"), "ctl", "cam1", "send", "16"}));
    std::string windows;
    EXPECT_TRUE(WaitFor(
        [&] {
            windows = RunProgram({"/usr/bin/xwininfo", "-root", "-tree"}).out;
            return windows.find("\"Lumivue: cam1 - Settings\"") != std::string::npos;
        },
        30000))
        << windows;
}
