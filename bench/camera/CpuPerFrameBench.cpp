// A camera's CPU per frame against the Debian `motion` daemon, side by side in one run, on the same
// synthetic scene at 640 x 480 (its subject and two moving squares):
//   - ours: lumivue under camera-host on the synthetic camera;
//   - reference: `motion` (installed with apt-get when missing, else skipped) reading an MJPEG stream
//     of the scene that a thread of this process renders with the capture library and encodes at
//     quality 75, at the same rate.
// The camera draws to an X server as it does for a user: the one of $DISPLAY, else an Xvfb this
// benchmark starts (never Qt's offscreen platform, which paints nowhere); the output names it.
// Both run at once; after they settled, 20 s of each one's CPU (user and system, /proc/<pid>/stat)
// over the frames it took in that time: the camera's rate for lumivue, the frames the stream sent for
// motion. Cases: tracking off at the stored 15 frames a second (lumivue draws and serves the frames,
// detects nothing; motion detects), and "Motion Detection" (detection on, the head stays still),
// which runs the camera at 30 frames a second, so motion gets 30 as well. Counters: CPU ms per frame
// of each, their ratio, the camera's wake-ups per frame (context switches of all its threads, and of
// them the voluntary ones, which the machine's load does not add to), both resident sizes and the
// machine's load.
#include "bench/support/BenchCameraHost.h"
#include "bench/support/BenchCameraSetup.h"
#include "bench/support/BenchMotion.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchScene.h"
#include "bench/support/BenchXServer.h"
#include "common/JpegFile.h"
#include "outside/capturio/Capvid.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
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
using corvanta::bench::MotionAvailable;
using corvanta::bench::Sample;
using corvanta::bench::StoreDword;
using corvanta::bench::StoreString;
using Clock = std::chrono::steady_clock;

constexpr const char* kCamera = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";
constexpr const char* kScene = "Software\\Corvanta\\Capturio\\Synthetic\\0";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSeconds = 20;

CORVANTA_BENCH_UNDER_X("the camera under camera-host");

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_camera_cpu_per_frame";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Runs this thread's event loop (the host's output) for the given time, sleeping between events, so
// the bench spends no core of its own meanwhile.
void Turn(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double Load() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The synthetic scene as an MJPEG stream (multipart/x-mixed-replace) on a loopback port: one client
// at a time, a frame every 1000 / rate ms. Accepts and sends are bounded (200 ms polls, 5 s sends),
// so the stop ends the thread within 5 s.
class MjpegScene {
public:
    MjpegScene(int rate) : m_rate(rate) {
        m_capvid.GetDeviceInfo();
        int index = -1;
        for (int i = 0; i < m_capvid.GetVideoDeviceCount(); ++i)
            if (std::string(m_capvid.GetVideoDevicePath(i)) == "synthetic:0")
                index = i;
        VIDEORECT rect{kWidth, kHeight, 0, 0, kWidth, kHeight, 0, 0};
        CAPPARAM param;
        m_capvid.SetFrameRate(rate);
        if (index < 0 || m_capvid.InitVideo(index) < 0 || !m_capvid.BuildPreview(&rect, &param) ||
            !m_capvid.OpenPreview())
            return;
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int tries = 0; tries < 20 && m_port == 0; ++tries) {
            const int port = FreePorts();
            at.sin_port = htons(static_cast<std::uint16_t>(port));
            if (port > 0 && bind(m_listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
                m_port = port;
        }
        if (m_port == 0 || listen(m_listener, 1) != 0) {
            m_port = 0;
            return;
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~MjpegScene() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            close(m_listener);
    }
    MjpegScene(const MjpegScene&) = delete;
    MjpegScene& operator=(const MjpegScene&) = delete;

    int Port() const { return m_port; }
    long long FramesSent() const { return m_sent.load(); }

private:
    void Serve() {
        while (!m_stop) {
            pollfd wait{m_listener, POLLIN, 0};
            if (poll(&wait, 1, 200) <= 0)
                continue;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            timeval bound{5, 0};
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            std::string request;
            char block[1024];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
                const ssize_t n = recv(client, block, sizeof block, 0);
                if (n <= 0)
                    break;
                request.append(block, static_cast<std::size_t>(n));
            }
            Stream(client);
            close(client);
        }
    }

    bool Send(int fd, const void* data, std::size_t size) {
        return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }

    void Stream(int fd) {
        const std::string head =
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=scene\r\n"
            "Cache-Control: no-cache\r\n\r\n";
        if (!Send(fd, head.data(), head.size()))
            return;
        const auto period = std::chrono::microseconds(1000000 / std::max(m_rate, 1));
        auto next = Clock::now();
        std::vector<BYTE> frame, jpeg;
        std::vector<const BYTE*> rows;
        while (!m_stop) {
            next += period;
            if (corvanta::bench::SceneJpeg(m_capvid, frame, rows, jpeg)) {
                const std::string part =
                    "--scene\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
                    "\r\n\r\n";
                if (!Send(fd, part.data(), part.size()) || !Send(fd, jpeg.data(), jpeg.size()) ||
                    !Send(fd, "\r\n", 2))
                    return;
                ++m_sent;
            }
            std::this_thread::sleep_until(next);
        }
    }

    int m_rate;
    CCapvid m_capvid;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_sent{0};
};

// `motion` on the stream, detection on, writing and serving nothing; its log in its folder. Ends
// like every child here: terminated, then killed (at most 40 s).
class Motion {
public:
    Motion(int streamPort, int rate) {
        const std::string dir = m_dir.path().toStdString();
        std::ofstream(dir + "/motion.conf")
            << "daemon off\nsetup_mode off\nlog_level 4\ntarget_dir " << dir
            << "\nnetcam_url http://127.0.0.1:" << streamPort << "/\nwidth " << kWidth << "\nheight "
            << kHeight << "\nframerate " << rate
            << "\npicture_output off\nmovie_output off\nwebcontrol_port 0\nstream_port 0\n";
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QString::fromStdString(dir + "/motion.log"));
        m_process.start("/usr/bin/motion", {"-n", "-c", QString::fromStdString(dir + "/motion.conf")});
        m_process.waitForStarted(10000);
    }
    ~Motion() { End(m_process); }
    qint64 Pid() const { return m_process.state() == QProcess::Running ? m_process.processId() : 0; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Arguments: tracking mode (0 off, 6 "Motion Detection"), the camera's frame rate.
void BM_CameraAgainstMotion(benchmark::State& state) {
    App();
    if (!MotionAvailable()) {
        state.SkipWithError("motion is not installed (package motion)");
        return;
    }
    const DWORD mode = static_cast<DWORD>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    HeadService head;
    if (!head.Ok()) {
        state.SkipWithError("tiltrax-service did not start");
        return;
    }
    StoreDword(kScene, "Shapes", 2);
    const int port = FreePorts();
    StoreDword(std::string(kCamera) + "\\HttpSvr", "Port", static_cast<DWORD>(port));
    StoreDword(std::string(kCamera) + "\\PHPSocket", "Port", static_cast<DWORD>(port + 1));
    StoreString(std::string(kCamera) + "\\VideoDriver", "DevicePath", "synthetic:0");
    StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionX", kWidth);
    StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionY", kHeight);
    StoreDword(std::string(kCamera) + "\\VideoDriver", "FrameRate", static_cast<DWORD>(rate));
    StoreDword(std::string(kCamera) + "\\Tracking", "TrackingMode", mode);
    StoreDword(std::string(kCamera) + "\\Alarms", "SoundAlarm", 0);
    for (auto _ : state) {
        MjpegScene scene(rate);
        if (scene.Port() == 0) {
            state.SkipWithError("the synthetic scene's stream did not start");
            break;
        }
        Motion motion(scene.Port(), rate);
        Host host(false);
        if (!host.ReadUntil([&] { return host.Listening(); }, 60) || host.CameraPid() <= 0 ||
            motion.Pid() <= 0) {
            state.SkipWithError("the camera or motion did not start");
            break;
        }
        // Settled: two seconds more, and motion takes frames.
        host.ReadUntil([] { return false; }, 2);
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (scene.FramesSent() < 2 * rate && Clock::now() < until)
            Turn(0.1);
        if (scene.FramesSent() < 2 * rate) {
            state.SkipWithError("motion took no frames from the stream");
            break;
        }
        const double loadBefore = Load();
        const Sample oursBefore = Measure(host.CameraPid()), motionBefore = Measure(motion.Pid());
        const long long sentBefore = scene.FramesSent();
        const auto start = Clock::now();
        Turn(kSeconds);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const Sample oursAfter = Measure(host.CameraPid()), motionAfter = Measure(motion.Pid());
        const double motionFrames = static_cast<double>(scene.FramesSent() - sentBefore);
        const double oursFrames = rate * seconds;
        const double ours = 1000 * (oursAfter.cpuSeconds - oursBefore.cpuSeconds) / oursFrames;
        const double reference =
            1000 * (motionAfter.cpuSeconds - motionBefore.cpuSeconds) / std::max(1.0, motionFrames);
        state.SetIterationTime(seconds);
        state.counters["ours_cpu_ms_per_frame"] = ours;
        state.counters["motion_cpu_ms_per_frame"] = reference;
        state.counters["ratio"] = reference > 0 ? ours / reference : 0;
        state.counters["ours_wakeups_per_frame"] = (oursAfter.switches - oursBefore.switches) / oursFrames;
        state.counters["ours_voluntary_per_frame"] =
            (oursAfter.voluntary - oursBefore.voluntary) / oursFrames;
        state.counters["motion_wakeups_per_frame"] =
            (motionAfter.switches - motionBefore.switches) / std::max(1.0, motionFrames);
        state.counters["ours_rss_mb"] = oursAfter.rssKb / 1024;
        state.counters["motion_rss_mb"] = motionAfter.rssKb / 1024;
        state.counters["motion_fps"] = motionFrames / seconds;
        state.counters["load"] = (loadBefore + Load()) / 2;
    }
}

void PrintWork() {
    std::printf(
        "Per frame, 640 x 480:\n"
        "  lumivue: the synthetic camera renders the frame (24-bit, bottom-up) on the capture thread, the\n"
        "    frame callback runs the motion detector when detection is on, the frame is kept for grabs, the\n"
        "    preview scales it once into the X server's shared buffer and puts it on its window; the camera\n"
        "    decodes no JPEG.\n"
        "  motion: reads the JPEG from the stream, decodes it, detects motion against its reference frame "
        "and\n"
        "    draws its text; it writes and serves nothing here. The stream's render and encode run in this\n"
        "    bench, not in motion.\n");
}

const bool g_printed = (PrintWork(), true);

} // namespace

BENCHMARK(BM_CameraAgainstMotion)
    ->ArgNames({"mode", "fps"})
    ->Args({0, 15})
    ->Args({6, 30})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
