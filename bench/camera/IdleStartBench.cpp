// An idle camera and a camera's start, each against camera-host with a bare window (camera-host
// beside a stand-in "lumivue" that only sleeps), measured in the same run:
//   - idle: lumivue under camera-host, with no device and on the synthetic camera, nobody asking;
//     after it settled, 10 s of its wake-ups (voluntary and involuntary context switches summed over
//     its threads, from /proc/<pid>/task/*/status), CPU (user and system) and resident size; the
//     camera captures at kFramesPerSecond, and the synthetic case also prints wake-ups per frame;
//     the reference is the bare host process over the same 10 s;
//   - start: from starting camera-host to the synthetic camera's first frame drawn in the host's
//     window (its subject seen in a grab of the embedded window), against starting the bare host to
//     its window drawn. Needs an X server (run under xvfb-run -a); skipped elsewhere.
// The ratios compare the counters (idle) and the times (start).
#include "bench/support/BenchCameraSetup.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchRatio.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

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

using corvanta::bench::FreePorts;
using corvanta::bench::ProgramFolder;
using corvanta::bench::StoreDword;
using corvanta::bench::StoreString;
using Clock = std::chrono::steady_clock;

constexpr const char* kCamera = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";
constexpr int kIdleSeconds = 10;
constexpr int kFramesPerSecond = 15;

QGuiApplication& App() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_camera_idle_start";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Ends a child: terminated first, then killed; at most 40 s.
void End(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// The head service the camera registers with, for one case; waits up to 30 s for it.
class HeadService {
public:
    HeadService() {
        m_process.start(QString::fromStdString(ProgramFolder() + "/tiltrax-service"), QStringList());
        m_ok = m_process.waitForStarted(10000);
        while (m_ok && m_process.readLine().trimmed() != "ready")
            m_ok = m_process.canReadLine() || m_process.waitForReadyRead(20000);
    }
    ~HeadService() {
        QProcess stop;
        stop.setStandardOutputFile(QProcess::nullDevice());
        stop.start(QString::fromStdString(ProgramFolder() + "/tiltrax-service"), {"ctl", "stop"});
        stop.waitForFinished(30000);
        End(m_process);
    }
    bool Ok() const { return m_ok; }

private:
    QProcess m_process;
    bool m_ok = false;
};

// camera-host for cam1 and what it printed. bare: a copy of camera-host in a folder of its own, with
// a "lumivue" beside it that only sleeps.
class Host {
public:
    explicit Host(bool bare) : m_bare(bare) {
        std::string folder = ProgramFolder();
        if (bare) {
            folder = m_folder.path().toStdString();
            std::filesystem::copy_file(ProgramFolder() + "/camera-host", folder + "/camera-host");
            std::ofstream(folder + "/lumivue") << "#!/bin/sh\nexec sleep 600\n";
            std::filesystem::permissions(folder + "/lumivue", std::filesystem::perms::owner_all);
        }
        qputenv("CORVANTA_MESSAGEBOX_LOG",
                QByteArray::fromStdString(m_folder.path().toStdString() + "/boxes.log"));
        m_started = Clock::now();
        m_process.start(QString::fromStdString(folder + "/camera-host"), {"cam1"});
        m_process.waitForStarted(10000);
    }
    ~Host() {
        if (m_bare && m_cameraPid > 0)
            kill(static_cast<pid_t>(m_cameraPid), SIGKILL); // the stand-in does not watch its parent
        // The camera ends by itself when its cell goes; the host waits for it (bounded).
        End(m_process);
    }

    // Reads the host's lines until done() holds or `seconds` passed; false then.
    template <class Done> bool ReadUntil(Done done, int seconds) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (Clock::now() >= until || m_process.state() == QProcess::NotRunning)
                return false;
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(20))
                continue;
            while (m_process.canReadLine()) {
                const std::string line = m_process.readLine().trimmed().toStdString();
                unsigned native = 0;
                int id = 0, pid = 0;
                if (std::sscanf(line.c_str(), "host window %d native %u", &id, &native) == 2)
                    m_native = native;
                else if (std::sscanf(line.c_str(), "started lumivue pid %d", &pid) == 1)
                    m_cameraPid = pid;
                else if (std::sscanf(line.c_str(), "embedded %u", &native) == 1)
                    m_embedded = native;
                else if (line.rfind("record code 3 ", 0) == 0)
                    m_listening = true;
            }
        }
        return true;
    }

    qint64 HostPid() const { return m_process.processId(); }
    qint64 CameraPid() const { return m_cameraPid; }
    unsigned Native() const { return m_native; }
    unsigned Embedded() const { return m_embedded; }
    bool Listening() const { return m_listening; }
    double SecondsSinceStart() const {
        return std::chrono::duration<double>(Clock::now() - m_started).count();
    }

private:
    bool m_bare;
    QTemporaryDir m_folder;
    QProcess m_process;
    Clock::time_point m_started;
    qint64 m_cameraPid = 0;
    unsigned m_native = 0;
    unsigned m_embedded = 0;
    bool m_listening = false;
};

// What /proc says of a process: context switches of all its threads, CPU seconds, resident kB.
struct Sample {
    double switches = 0;
    double cpuSeconds = 0;
    double rssKb = 0;
};

double StatusField(const std::string& path, const std::string& field) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + field.size());
    return 0;
}

Sample Measure(qint64 pid) {
    Sample sample;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        const std::string status = task.path().string() + "/status";
        sample.switches += StatusField(status, "voluntary_ctxt_switches:") +
                           StatusField(status, "nonvoluntary_ctxt_switches:");
    }
    sample.rssKb = StatusField(proc + "/status", "VmRSS:");
    std::ifstream in(proc + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) // utime and stime are fields 14 and 15
            if (i >= 14)
                ticks += std::atof(field.c_str());
        sample.cpuSeconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return sample;
}

// Lets the process run for kIdleSeconds (this thread's event loop turning) and reports its figures.
void IdleFigures(benchmark::State& state, qint64 pid) {
    const Sample before = Measure(pid);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(kIdleSeconds))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Sample after = Measure(pid);
    state.SetIterationTime(seconds);
    state.counters["wakeups_per_s"] = (after.switches - before.switches) / seconds;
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
    state.SkipWithError("needs an X server: run under xvfb-run -a");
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
