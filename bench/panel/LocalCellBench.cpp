// Local camera cells: the panel hosting lumivue on the synthetic camera ("VideoDriver\FrameRate"
// 15), drawing to an X server so that the cameras' windows are embedded as in use (an Xvfb of the
// run when none is given).
//   - BM_PanelCpu/16: gridvue with 16 local cells (4 x 4); over 30 s, the panel's CPU against one of
//     its lumivues' (goal: the panel at most 0.1 core, printed);
//   - BM_PanelStart/4 against BM_CameraHostsStart/4: from the start to every camera's web server
//     answering, four local cells under gridvue against four camera-hosts started at once (goal:
//     3 s for the panel's).
#include "bench/support/BenchCameraHost.h"
#include "bench/support/BenchCameraSetup.h"
#include "bench/support/BenchXServer.h"
#include "platform/Registry.h"
#include "remote/AccountStore.h"

#include <benchmark/benchmark.h>

#include <QProcess>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

CORVANTA_BENCH_UNDER_X("gridvue with its cameras' windows embedded in its cells");

using corvanta::bench::End;
using corvanta::bench::FreePorts;
using corvanta::bench::HeadService;
using corvanta::bench::Measure;
using corvanta::bench::ProgramFolder;
using corvanta::bench::StoreDword;
using corvanta::bench::StoreString;
using Clock = std::chrono::steady_clock;

// Each camera's settings go under a subkey of this path named after the camera; StoreCameras
// removes the whole subtree before writing.
const std::string kRecords = "Software\\Corvanta\\Gridvue\\Lumivues";

// Probes a port by opening a TCP connection to loopback and closing it at once, whether or not the
// connect succeeded. SOCK_CLOEXEC keeps the probe's descriptor out of the panel and camera
// processes started by this one.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// Every camera's web server answers, at most `seconds`.
bool AllAccept(const std::vector<int>& ports, int seconds) {
    // One deadline covers the whole list, not each port: with 240 s, all the cameras together must
    // answer within 240 s. A port that already answers costs one probe.
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    for (int port : ports)
        while (!Accepts(port)) {
            if (Clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    return true;
}

// Stores `count` cameras (local records for the panel when `local`) and returns their ports.
std::vector<int> StoreCameras(int count, bool local) {
    // Cameras written by an earlier case, such as sixteen before four, do not remain under
    // kRecords.
    platform::CRegKey root;
    if (root.Open(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue", KEY_ALL_ACCESS) == ERROR_SUCCESS)
        root.DeleteTree("Lumivues");
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        const std::string name = "cam" + std::to_string(i);
        const std::string key = kRecords + "\\" + name;
        int port = 0;
        // Each camera uses two ports, port and port + 1, so a drawn port is refused when it or a
        // neighbour is already taken. Example: cam0 got 5000 and so also holds 5001. A draw of
        // 5001 is refused because 5000 is taken, and 4999 is refused because its second port would
        // be 5000.
        do
            port = FreePorts();
        while (std::find(ports.begin(), ports.end(), port) != ports.end() ||
               std::find(ports.begin(), ports.end(), port - 1) != ports.end() ||
               std::find(ports.begin(), ports.end(), port + 1) != ports.end());
        ports.push_back(port);
        StoreDword(key + "\\HttpSvr", "Port", static_cast<DWORD>(port));
        StoreDword(key + "\\PHPSocket", "Port", static_cast<DWORD>(port + 1));
        StoreString(key + "\\VideoDriver", "DevicePath", "synthetic:0");
        StoreDword(key + "\\VideoDriver", "FrameRate", 15);
        // The panel's cases also store the name, type and grid place of each camera. The
        // camera-host case stores only the camera's own settings, since each host gets its
        // camera's name on its command line.
        if (local) {
            StoreString(key, "CameraName", name);
            StoreDword(key, "CameraType", 1);
            StoreDword(key, "LayoutIndex", static_cast<DWORD>(i));
        }
    }
    return ports;
}

// The panel's children (its cameras).
std::vector<long long> Children(long long pid) {
    std::vector<long long> children;
    // Linux lists the direct children of the main thread here, separated by spaces. The list is
    // empty when the file cannot be read.
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (long long child; in >> child;)
        children.push_back(child);
    return children;
}

void StartPanel(QProcess& panel, int rows, int cols) {
    // The layout is stored before the start: BM_PanelCpu asks for 4 x 4 for its 16 cells, and
    // BM_PanelStart asks for 2 x 2 for its 4 cells.
    StoreDword("Software\\Corvanta\\Gridvue\\Settings\\Layout", "Rows", static_cast<DWORD>(rows));
    StoreDword("Software\\Corvanta\\Gridvue\\Settings\\Layout", "Cols", static_cast<DWORD>(cols));
    StoreDword("Software\\Corvanta\\Gridvue\\Settings\\Layout", "Type", 0);
    // The panel's own account, which a start asks for in a dialog when it is missing.
    if (CreateAccountStore() == 1)
        AddAccount("gridvue", "admin", "q", "a", "tune");
    panel.setStandardOutputFile(QProcess::nullDevice());
    panel.start(QString::fromStdString(ProgramFolder() + "/gridvue"), {});
    // Waits at most 10 s, and the result is not looked at. A panel that never starts shows up as
    // cameras that never answer.
    panel.waitForStarted(10000);
}

void BM_PanelCpu(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    HeadService head;
    const std::vector<int> ports = StoreCameras(cells, true);
    QProcess panel;
    StartPanel(panel, 4, 4);
    // Sixteen cameras get up to 240 s to answer. When they do not, the panel is ended and the case
    // is skipped.
    if (!AllAccept(ports, 240)) {
        state.SkipWithError("the cameras did not all start");
        End(panel);
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const std::vector<long long> cameras = Children(panel.processId());
    // The first child listed stands for every camera. When there are no children, 0 is what gets
    // measured.
    const long long camera = cameras.empty() ? 0 : cameras.front();
    for (auto _ : state) {
        const auto panelBefore = Measure(panel.processId());
        const auto cameraBefore = Measure(camera);
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(30));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Cores are CPU seconds divided by wall seconds. For example, 3 CPU seconds over a 30 s
        // window is 0.1 core, which is the panel's goal.
        const double panelCores = (Measure(panel.processId()).cpuSeconds - panelBefore.cpuSeconds) / seconds;
        const double cameraCores = (Measure(camera).cpuSeconds - cameraBefore.cpuSeconds) / seconds;
        // With UseManualTime, the time reported is this measured window and not the loop's own
        // time.
        state.SetIterationTime(seconds);
        state.counters["panel_cores"] = panelCores;
        state.counters["camera_cores"] = cameraCores;
        // Gives 0 instead of dividing when the camera used no CPU.
        state.counters["panel_per_camera"] = cameraCores > 0 ? panelCores / cameraCores : 0;
        std::printf("gridvue with %d local cells: %.3f cores (goal: at most 0.1), one lumivue %.3f cores\n",
                    cells, panelCores, cameraCores);
    }
    End(panel);
}

void BM_PanelStart(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    HeadService head;
    for (auto _ : state) {
        const std::vector<int> ports = StoreCameras(cells, true);
        QProcess panel;
        // The clock starts before StartPanel, so the layout writes, the account store and the
        // process start all count towards the time to all live.
        const auto start = Clock::now();
        StartPanel(panel, 2, 2);
        const bool live = AllAccept(ports, 120);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        // When not every camera answered within 120 s, this counter is -1, while the time spent is
        // still reported.
        state.counters["seconds_to_all_live"] = live ? seconds : -1;
        std::printf("gridvue, %d local cells: all answering after %.2f s (goal: 3 s)\n", cells, seconds);
        End(panel);
    }
}

void BM_CameraHostsStart(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    HeadService head;
    for (auto _ : state) {
        const std::vector<int> ports = StoreCameras(cells, false);
        std::vector<std::unique_ptr<QProcess>> hosts;
        // The clock starts before the first host is launched, as it does before the panel's start.
        const auto start = Clock::now();
        for (int i = 0; i < cells; ++i) {
            auto host = std::make_unique<QProcess>();
            host->setStandardOutputFile(QProcess::nullDevice());
            // The argument cam0, cam1 and so on matches the key names StoreCameras wrote for local
            // set to false.
            host->start(QString::fromStdString(ProgramFolder() + "/camera-host"), {QString("cam%1").arg(i)});
            hosts.push_back(std::move(host));
        }
        const bool live = AllAccept(ports, 120);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["seconds_to_all_live"] = live ? seconds : -1;
        std::printf("%d camera-hosts: all answering after %.2f s\n", cells, seconds);
        for (auto& host : hosts)
            End(*host);
    }
}

} // namespace

// Each case runs once and reports its manually measured time in seconds.
BENCHMARK(BM_PanelCpu)->ArgName("cells")->Arg(16)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PanelStart)->ArgName("cells")->Arg(4)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CameraHostsStart)
    ->ArgName("cells")
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
