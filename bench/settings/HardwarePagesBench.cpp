// Two hardware pages' costs on the GUI thread when they are shown, each against its reference in
// the same run:
//   - the head page listing the 8 heads of tiltrax-service (count, then id, description and the
//     page's own description of each head, and the page's controls), against 8 bare
//     get_device_description transactions on the service's main channel;
//   - the system information page building its tree over 20 local file systems, against reading the
//     same /proc and os-release files and asking the free space of the 20 mount points directly.
#include "bench/head/HeadServiceSession.h"
#include "bench/settings/BenchSettingsHost.h"
#include "bench/support/BenchRatio.h"
#include "platform/DriveKey.h"
#include "settings/SettingsHardwareSysteminfoSystem.h"
#include "settings/SettingsHardwareTiltrax.h"
#include "settings/SettingsHost.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void EnsureApplication() {
    EnsureBenchApplication("bench_settings_hardware_pages");
}

// 20 mount points: folders of their own, listed as local file systems.
const std::vector<std::string>& MountPoints() {
    static const std::vector<std::string> points = [] {
        const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                           ("corvanta-hardware-bench-" + std::to_string(::getpid()));
        std::vector<std::string> made;
        for (int i = 0; i < 20; ++i) {
            const std::filesystem::path folder = base / ("disk" + std::to_string(i));
            std::filesystem::create_directories(folder);
            made.push_back(folder.string());
        }
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("corvanta-hardware-bench-" + std::to_string(::getpid())));
        });
        return made;
    }();
    return points;
}

// The machine's own files and free space, a mount table of the 20 folders, the head client.
class BenchHost : public CInertSettingsHost {
public:
    explicit BenchHost(CTiltrax* head = nullptr) : m_head(head) {
        std::string table;
        for (const std::string& point : MountPoints())
            table += "/dev/vdb " + point + " ext4 rw 0 0\n";
        m_mounts = platform::ParseMountTable(table);
    }
    CTiltrax* GetTiltrax() override { return m_head; }
    std::vector<platform::MountedFileSystem> GetMountedFileSystems() override { return m_mounts; }

private:
    CTiltrax* m_head;
    std::vector<platform::MountedFileSystem> m_mounts;
};

CHeadServiceSession& EightHeads() {
    static CHeadServiceSession session(8);
    return session;
}

void BM_HeadPageListsEightHeads(benchmark::State& state) {
    EnsureApplication();
    CHeadServiceSession& session = EightHeads();
    if (!session.connected) {
        state.SkipWithError("no head service");
        return;
    }
    BenchHost host(&session.client);
    for (auto _ : state) {
        CSettingsHardwareTiltrax page(&host);
        page.OnInitDialog();
        benchmark::DoNotOptimize(page.IsTestRunning());
    }
}

void BM_EightBareDescriptions(benchmark::State& state) {
    CHeadServiceSession& session = EightHeads();
    HeadChannel main;
    if (!session.connected || !OpenHeadChannel(main, kHeadMainChannelBase, false)) {
        state.SkipWithError("no head service");
        return;
    }
    std::string reply;
    for (auto _ : state) {
        for (int handle = 0; handle < 8; ++handle)
            if (!HeadChannelTransact(
                    main, FormatHeadServiceRequest("get_device_description", std::to_string(handle)), reply))
                state.SkipWithError("no answer");
        benchmark::DoNotOptimize(reply);
    }
    CloseHeadChannel(main);
}

void BM_SystemInfoTreeOverTwentyMounts(benchmark::State& state) {
    EnsureApplication();
    BenchHost host;
    for (auto _ : state) {
        CSettingsHardwareSysteminfoSystem page(&host);
        page.OnInitDialog();
    }
}

std::string FirstLine(const char* path, const char* prefix) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            return line;
    return {};
}

void BM_SystemFilesAndDriveSpace(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = FirstLine("/proc/cpuinfo", "model name");
        text += FirstLine("/etc/os-release", "PRETTY_NAME=");
        text += FirstLine("/proc/sys/kernel/osrelease", "");
        text += FirstLine("/proc/meminfo", "MemTotal:");
        text += FirstLine("/proc/meminfo", "MemAvailable:");
        std::uint64_t freeBytes = 0, totalBytes = 0, sum = 0;
        for (const std::string& point : MountPoints())
            if (platform::DriveSpace(point, freeBytes, totalBytes))
                sum += freeBytes >> 20;
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_HeadPageListsEightHeads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightBareDescriptions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemInfoTreeOverTwentyMounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemFilesAndDriveSpace)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_HeadPageListsEightHeads, BM_EightBareDescriptions);
CORVANTA_BENCH_RATIO(BM_SystemInfoTreeOverTwentyMounts, BM_SystemFilesAndDriveSpace);
