// The camera records, the player plays it: lumivue under camera-host on the synthetic camera keeps a
// stillness frame every second; the play list of the recorded span holds each recorded frame once,
// equal to what the reference reader reads; Backspace in the camera starts replayo beside it, which
// holds its instance.
#include "platform/Messages.h"
#include "platform/NamedMutex.h"
#include "player/ArchiveFolders.h"
#include "player/SurVideoPlayList.h"
#include "tests/e2e/CameraHostSupport.h"
#include "tests/fixtures/archive-reader/ArchiveReader.h"
#include "tests/head/HeadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>

using namespace corvanta::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Every frame under root, folder by folder in name order, as the reference reader reads them. While
// the camera runs, a folder it is just starting (a new hour) may have no files yet: `settled` false
// skips such a folder instead of failing.
std::vector<std::pair<std::string, ArchiveFrame>> Recorded(const std::string& root, bool settled = true) {
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory())
            folders.push_back(e.path().string());
    std::sort(folders.begin(), folders.end());
    std::vector<std::pair<std::string, ArchiveFrame>> frames;
    for (const std::string& folder : folders) {
        std::vector<ArchiveFrame> read;
        std::string why;
        const bool read_ok = ReadArchiveFolder(folder, read, why);
        if (settled) {
            EXPECT_TRUE(read_ok) << why;
        }
        for (ArchiveFrame& f : read)
            if (f.kind != 0)
                frames.emplace_back(fs::path(folder).filename().string(), std::move(f));
    }
    return frames;
}

std::string TimeText(const ArchiveFrame& f) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", f.hour, f.secondOfHour / 60, f.secondOfHour % 60);
    return text;
}

} // namespace

TEST(PlayerE2E, TheRecordedSpanPlaysEachFrameOnceAndBackspaceStartsThePlayerBesideTheCamera) {
    setenv("CORVANTA_MESSAGEBOX_LOG", (DataRoot() + "/boxes.log").c_str(), 1);
    HeadService service;
    const std::string root = DataRoot() + "/still";
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "Capture", 1);
    StoreDword(CameraKey("cam1") + "\\Capture\\Stillness", "TimeInterval", 1000);
    StoreString(CameraKey("cam1") + "\\Capture\\Stillness", "Directory", root);
    Host host("cam1");
    ASSERT_TRUE(host.WaitReady());

    // A minute of stillness frames.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::error_code ec;
            return fs::exists(root, ec) && Recorded(root, false).size() >= 60;
        },
        150000));

    // Backspace in the camera window: the player starts beside the camera and holds its instance.
    std::string camera;
    host.WaitLine([&](const std::string& line) {
        const std::size_t from = line.find(" from ");
        if (line.rfind("record code 0 ", 0) != 0 || from == std::string::npos)
            return false;
        camera = line.substr(from + 6);
        return true;
    });
    ASSERT_FALSE(camera.empty());
    platform::PostMessage(std::stoi(camera), 0x0101, 0x08, 0); // WM_KEYUP of Backspace
    const std::string instance = "CorvantaSurveillanceViewercam10A284368-9550-2459-0E24-AC60DD88A894";
    platform::CNamedMutex probe;
    ASSERT_TRUE(WaitFor([&] { return probe.Open(instance) == ERROR_SUCCESS; }, 60000));
    probe.Close();
    ChildProcess second;
    ASSERT_TRUE(second.Start({HelperPath("replayo"), "-instance", instance}));
    EXPECT_EQ(second.Wait(60s), 0);

    // The camera ends; the span it recorded plays each of its frames once.
    host.Ctl({"send", "8"});
    ASSERT_TRUE(host.WaitLine("lumivue ended with code 0", 60s));
    const auto recorded = Recorded(root);
    ASSERT_GE(recorded.size(), 60u);
    const std::string day = recorded.front().first.substr(0, 8);
    const std::time_t from = ArchiveDateTime(day, TimeText(recorded.front().second));
    const std::time_t to =
        ArchiveDateTime(recorded.back().first.substr(0, 8), TimeText(recorded.back().second));
    ASSERT_GE(from, 0);
    CSurVideoPlayList list;
    std::vector<ArchiveDay> days;
    ASSERT_TRUE(list.ScanDays(root, days));
    ASSERT_TRUE(list.Generate(day, TimeText(recorded.front().second), static_cast<int>(to - from)));
    // The window ends at the first frame at or after its end: frames sharing the last second follow.
    ASSERT_LE(list.GetFrameCount(), static_cast<int>(recorded.size()));
    ASSERT_GE(list.GetFrameCount() + 2, static_cast<int>(recorded.size()));
    for (int n = 0; n < list.GetFrameCount(); ++n) {
        std::vector<BYTE> bytes;
        ASSERT_GT(list.GetFrameBytes(n, bytes), 0) << n;
        EXPECT_EQ(bytes, recorded[static_cast<std::size_t>(n)].second.bytes) << n;
    }
    host.Child().Kill(SIGTERM);
    host.Child().Wait();
}
