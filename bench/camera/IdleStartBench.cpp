// An idle camera and a camera's start, each against camera-host with a bare window (camera-host
// beside a stand-in "lumivue" that only sleeps), measured in the same run:
//   - idle: lumivue under camera-host, with no device and on the synthetic camera, nobody asking;
//     after it settled, 10 s of its wake-ups (voluntary and involuntary context switches summed over
//     its threads, from /proc/<pid>/task/*/status), CPU (user and system) and resident size; the
//     camera captures at kFramesPerSecond, and the synthetic case also prints wake-ups per frame;
//     the reference is the bare host process over the same 10 s;
//   - start: from starting camera-host to the synthetic camera's first frame drawn in the host's
//     window (its subject seen in a grab of the embedded window), against starting the bare host to
//     its window drawn.
// Everything draws to an X server, as for a user: the one of $DISPLAY, else an Xvfb this benchmark
// starts (never Qt's offscreen platform); the output names it.
// The ratios compare the counters (idle) and the times (start).
#include "bench/support/BenchCameraHost.h"
#include "bench/support/BenchCameraSetup.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using corvanta::bench::End;
using corvanta::bench::FreePorts;
using corvanta::bench::HeadService;
using corvanta::bench::Host;
using corvanta::bench::Measure;
using corvanta::bench::ProgramFolder;
using corvanta::bench::Sample;
using corvanta::bench::StoreDword;
using corvanta::bench::StoreString;
using Clock = std::chrono::steady_clock;

constexpr const char* kCamera = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";
constexpr int kIdleSeconds = 10;
constexpr int kFramesPerSecond = 15;

CORVANTA_BENCH_UNDER_X("camera-host and its camera");

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_camera_idle_start";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Lets the process run for kIdleSeconds (this thread's event loop turning) and reports its figures.
void IdleFigures(benchmark::State& state, qint64 pid) {
    const Sample before = Measure(pid);
    const auto start = Clock::now();
    // The loop sleeps between events: the bench takes no core from what it measures.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(kIdleSeconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Sample after = Measure(pid);
    state.SetIterationTime(seconds);
    state.counters["wakeups_per_s"] = (after.switches - before.switches) / seconds;
    state.counters["voluntary_per_s"] = (after.voluntary - before.voluntary) / seconds;
    state.counters["cpu_percent"] = 100 * (after.cpuSeconds - before.cpuSeconds) / seconds;
    state.counters["rss_mb"] = after.rssKb / 1024;
}

// Stores what cam1 starts with: free ports of its own and its device.
void PrepareCamera(const std::string& device) {
    const int port = FreePorts();
    StoreDword(std::string(kCamera) + "\\HttpSvr", "Port", static_cast<DWORD>(port));
    StoreDword(std::string(kCamera) + "\\PHPSocket", "Port", static_cast<DWORD>(port + 1));
    StoreString(std::string(kCamera) + "\\VideoDriver", "DevicePath", device);
    StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionX", 640);
    StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionY", 480);
    StoreDword(std::string(kCamera) + "\\VideoDriver", "FrameRate", kFramesPerSecond);
}

void IdleCamera(benchmark::State& state, const std::string& device) {
    App();
    HeadService head;
    if (!head.Ok()) {
        state.SkipWithError("tiltrax-service did not start");
        return;
    }
    PrepareCamera(device);
    for (auto _ : state) {
        Host host(false);
        // Settled: its servers listen, then two seconds more.
        if (!host.ReadUntil([&] { return host.Listening(); }, 60) || host.CameraPid() <= 0) {
            state.SkipWithError("the camera did not start");
            break;
        }
        host.ReadUntil([] { return false; }, 2);
        IdleFigures(state, host.CameraPid());
    }
}

void BM_IdleCameraNoDevice(benchmark::State& state) {
    IdleCamera(state, "/dev/corvanta-no-such-video");
}

void BM_IdleCameraSynthetic(benchmark::State& state) {
    IdleCamera(state, "synthetic:0");
    state.counters["wakeups_per_frame"] = state.counters["wakeups_per_s"] / kFramesPerSecond;
    state.counters["voluntary_per_frame"] = state.counters["voluntary_per_s"] / kFramesPerSecond;
}

void BM_IdleBareHost(benchmark::State& state) {
    App();
    for (auto _ : state) {
        Host host(true);
        if (!host.ReadUntil([&] { return host.CameraPid() > 0; }, 60)) {
            state.SkipWithError("camera-host did not start");
            break;
        }
        host.ReadUntil([] { return false; }, 2);
        IdleFigures(state, host.HostPid());
    }
}

// Pixels whose hue is the synthetic subject's (205 +- 5), saturated enough to be it.
int SubjectPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 100 && std::abs(c.hsvHue() - 205) <= 5)
                ++count;
        }
    return count;
}

bool OnX11(benchmark::State& state) {
    if (App().platformName() == "xcb")
        return true;
    state.SkipWithError("no X server to draw to (Xvfb did not start)");
    return false;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    if (!OnX11(state))
        return;
    HeadService head;
    if (!head.Ok()) {
        state.SkipWithError("tiltrax-service did not start");
        return;
    }
    PrepareCamera("synthetic:0");
    for (auto _ : state) {
        Host host(false);
        QScreen* screen = App().primaryScreen();
        const bool drawn = host.ReadUntil(
            [&] {
                return host.Embedded() != 0 &&
                       SubjectPixels(screen->grabWindow(host.Embedded()).toImage()) > 25;
            },
            60);
        const double seconds = host.SecondsSinceStart();
        if (!drawn) {
            state.SkipWithError("no frame was drawn within 60 s");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartBareHost(benchmark::State& state) {
    if (!OnX11(state))
        return;
    for (auto _ : state) {
        Host host(true);
        QScreen* screen = App().primaryScreen();
        // Drawn: its window shows the light background of its status line.
        const bool drawn = host.ReadUntil(
            [&] {
                if (host.Native() == 0)
                    return false;
                const QImage shot = screen->grabWindow(host.Native()).toImage();
                return !shot.isNull() && shot.width() > 8 && QColor(shot.pixel(4, 4)).lightness() > 100;
            },
            60);
        const double seconds = host.SecondsSinceStart();
        if (!drawn) {
            state.SkipWithError("the bare host's window was not drawn within 60 s");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BM_IdleCameraNoDevice)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCameraSynthetic)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleBareHost)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartBareHost)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_COUNTER_RATIO(BM_IdleCameraNoDevice, BM_IdleBareHost, "wakeups_per_s");
CORVANTA_BENCH_COUNTER_RATIO(BM_IdleCameraSynthetic, BM_IdleBareHost, "wakeups_per_s");
CORVANTA_BENCH_COUNTER_RATIO(BM_IdleCameraNoDevice, BM_IdleBareHost, "cpu_percent");
CORVANTA_BENCH_COUNTER_RATIO(BM_IdleCameraSynthetic, BM_IdleBareHost, "cpu_percent");
CORVANTA_BENCH_COUNTER_RATIO(BM_IdleCameraNoDevice, BM_IdleBareHost, "rss_mb");
CORVANTA_BENCH_COUNTER_RATIO(BM_IdleCameraSynthetic, BM_IdleBareHost, "rss_mb");
CORVANTA_BENCH_RATIO(BM_StartToFirstFrame, BM_StartBareHost);
