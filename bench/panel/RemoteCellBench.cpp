// Remote camera cells against one lumivue under camera-host (synthetic camera, 640 x 480, guests
// allowed), 1, 4 and 16 cells at "HttpSvr\RemoteFramerate" 5 and 15:
//   - ours: CBuddyWnd cells in one shown window drawn to an X server (the DISPLAY given, else an Xvfb
//     of its own under xvfb-run; the first line printed says which), each logging in as a guest, polling the
//     status and fetching, decoding and painting the camera's JPEG frames at the rate it reports;
//   - reference: the same number of threads, each a bare libcurl fetch of the same frame URL (one
//     handle, connection reuse as curl does it) and a libjpeg-turbo decode, paced at the same rate.
// Both run in this process against a camera started for the case. Counters: frames a second reached
// per cell against the rate requested, CPU ms of this process per frame, the camera's CPU ms per
// frame served, the status reads answered a second per cell and the load; the ratio lines compare ours
// with the reference on the CPU per frame and the rate.
#include "bench/support/BenchCameraHost.h"
#include "bench/support/BenchCameraSetup.h"
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "panel/BuddyWnd.h"
#include "panel/Talk2Vrel.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <turbojpeg.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using corvanta::bench::FreePorts;
using corvanta::bench::HeadService;
using corvanta::bench::Host;
using corvanta::bench::Measure;
using corvanta::bench::Sample;
using corvanta::bench::StoreDword;
using corvanta::bench::StoreString;
using Clock = std::chrono::steady_clock;

constexpr const char* kCamera = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";
constexpr int kSeconds = 10;
constexpr int kCellWidth = 330;
constexpr int kCellHeight = 270;

// The cells draw to an X server as they do for a user, never offscreen.
CORVANTA_BENCH_UNDER_X("the panel's remote camera cells");

void EnsureApplication() {
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_panel_remote_cells";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's objects must not go in the exit handlers.
    static QApplication* app = new QApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
}

double Load() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// Runs this thread's event loop for the given time.
void Turn(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds, at most `seconds`.
template <class Done> bool TurnUntil(Done done, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < seconds * 1000LL)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The camera of one case: the head service, camera-host with lumivue, and the HTTP port.
struct Camera {
    explicit Camera(int rate) {
        port = FreePorts();
        StoreDword(std::string(kCamera) + "\\HttpSvr", "Port", static_cast<DWORD>(port));
        StoreDword(std::string(kCamera) + "\\PHPSocket", "Port", static_cast<DWORD>(port + 1));
        StoreDword(std::string(kCamera) + "\\HttpSvr", "AllowGuests", 1);
        StoreDword(std::string(kCamera) + "\\HttpSvr", "RemoteFramerate", static_cast<DWORD>(rate));
        StoreString(std::string(kCamera) + "\\VideoDriver", "DevicePath", "synthetic:0");
        StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionX", 640);
        StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionY", 480);
        StoreDword(std::string(kCamera) + "\\Alarms", "SoundAlarm", 0);
        host = std::make_unique<Host>(false);
    }
    // Started and answering a guest login (at most 90 s).
    bool Ready() {
        if (!head.Ok() || port == 0 || !host->ReadUntil([&] { return host->Listening(); }, 60))
            return false;
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            CTalk2Vrel talk;
            talk.SetAddress("127.0.0.1", port);
            if (talk.GuestLogin() == 1)
                return true;
            host->ReadUntil([] { return false; }, 1);
        }
        return false;
    }

    HeadService head;
    int port = 0;
    std::unique_ptr<Host> host;
};

void Report(benchmark::State& state, int cells, int rate, double seconds, double frames, const Sample& before,
            const Sample& after, const Sample& cameraBefore, const Sample& cameraAfter, double statuses) {
    state.SetIterationTime(seconds);
    const double perFrame = std::max(frames, 1.0);
    state.counters["requested_fps"] = rate;
    state.counters["fps_per_cell"] = frames / seconds / cells;
    state.counters["reached"] = frames / seconds / cells / rate;
    state.counters["frames"] = frames;
    state.counters["cpu_ms_per_frame"] = 1000 * (after.cpuSeconds - before.cpuSeconds) / perFrame;
    state.counters["camera_cpu_ms_per_frame"] =
        1000 * (cameraAfter.cpuSeconds - cameraBefore.cpuSeconds) / perFrame;
    state.counters["status_per_s_cell"] = statuses / seconds / cells;
    state.counters["load"] = Load();
}

// Arguments: cells, the camera's remote frame rate.
void BM_RemoteCells(benchmark::State& state) {
    EnsureApplication();
    const int cells = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    for (auto _ : state) {
        Camera camera(rate);
        if (!camera.Ready()) {
            state.SkipWithError("the camera did not start");
            break;
        }
        const int columns = static_cast<int>(std::ceil(std::sqrt(cells)));
        QWidget window;
        window.resize(columns * kCellWidth, ((cells + columns - 1) / columns) * kCellHeight);
        window.show();
        std::vector<std::unique_ptr<CBuddyWnd>> list;
        for (int i = 0; i < cells; ++i)
            list.push_back(std::make_unique<CBuddyWnd>(
                &window,
                QRect((i % columns) * kCellWidth, (i / columns) * kCellHeight, kCellWidth, kCellHeight),
                "Lumivue", "127.0.0.1", camera.port, "", "", i + 1, false));
        const auto decodes = [&] {
            double total = 0;
            for (const auto& cell : list)
                total += cell->DecodeCount();
            return total;
        };
        const auto statuses = [&] {
            double total = 0;
            for (const auto& cell : list)
                total += cell->StatusCount();
            return total;
        };
        if (!TurnUntil(
                [&] {
                    return std::all_of(list.begin(), list.end(),
                                       [](const auto& c) { return c->DecodeCount() > 1; });
                },
                60)) {
            state.SkipWithError("not every cell showed frames");
            break;
        }
        const Sample before = Measure(getpid()), cameraBefore = Measure(camera.host->CameraPid());
        const double framesBefore = decodes(), statusesBefore = statuses();
        const auto start = Clock::now();
        Turn(kSeconds);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const Sample after = Measure(getpid()), cameraAfter = Measure(camera.host->CameraPid());
        Report(state, cells, rate, seconds, decodes() - framesBefore, before, after, cameraBefore,
               cameraAfter, statuses() - statusesBefore);
        list.clear(); // the cells stop their workers before the camera goes
    }
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// One reference viewer: fetch and decode the frame URL every 1000 / rate ms until stopped. Every
// transfer is bounded to 10 s, so the stop ends the thread within that.
void Viewer(const std::string& url, int rate, const std::atomic<bool>& stop, std::atomic<long long>& frames) {
    CURL* curl = curl_easy_init();
    tjhandle decoder = tjInitDecompress();
    if (!curl || !decoder) {
        if (curl)
            curl_easy_cleanup(curl);
        if (decoder)
            tjDestroy(decoder);
        return;
    }
    std::string body;
    std::vector<unsigned char> pixels;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const auto period = std::chrono::microseconds(1000000 / std::max(rate, 1));
    auto next = Clock::now();
    while (!stop) {
        next += period;
        body.clear();
        int width = 0, height = 0, subsampling = 0, colours = 0;
        if (curl_easy_perform(curl) == CURLE_OK &&
            tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(body.data()),
                                static_cast<unsigned long>(body.size()), &width, &height, &subsampling,
                                &colours) == 0) {
            pixels.resize(static_cast<std::size_t>(width) * height * 3);
            if (tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(body.data()),
                              static_cast<unsigned long>(body.size()), pixels.data(), width, 0, height,
                              TJPF_RGB, 0) == 0)
                ++frames;
        }
        std::this_thread::sleep_until(next);
    }
    tjDestroy(decoder);
    curl_easy_cleanup(curl);
}

// Arguments: viewers, the camera's remote frame rate.
void BM_CurlTurbojpeg(benchmark::State& state) {
    EnsureApplication();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int cells = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    for (auto _ : state) {
        Camera camera(rate);
        if (!camera.Ready()) {
            state.SkipWithError("the camera did not start");
            break;
        }
        std::vector<std::string> urls;
        for (int i = 0; i < cells; ++i) {
            CTalk2Vrel talk;
            talk.SetAddress("127.0.0.1", camera.port);
            if (talk.GuestLogin() != 1)
                break;
            urls.push_back("http://127.0.0.1:" + std::to_string(camera.port) +
                           "/image/video/skeyravideo/appletvideo.jpg?userID=" + talk.m_userId +
                           "&session=" + talk.m_session + "&ver=3.0");
        }
        if (static_cast<int>(urls.size()) != cells) {
            state.SkipWithError("a guest login failed");
            break;
        }
        std::atomic<bool> stop{false};
        std::atomic<long long> frames{0};
        std::vector<std::thread> viewers;
        for (const std::string& url : urls)
            viewers.emplace_back(Viewer, url, rate, std::cref(stop), std::ref(frames));
        // Settled: every viewer had time for a few frames.
        Turn(2);
        const Sample before = Measure(getpid()), cameraBefore = Measure(camera.host->CameraPid());
        const double framesBefore = static_cast<double>(frames.load());
        const auto start = Clock::now();
        Turn(kSeconds);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const Sample after = Measure(getpid()), cameraAfter = Measure(camera.host->CameraPid());
        const double taken = static_cast<double>(frames.load()) - framesBefore;
        stop = true;
        for (std::thread& viewer : viewers)
            viewer.join();
        Report(state, cells, rate, seconds, taken, before, after, cameraBefore, cameraAfter, 0);
    }
}

} // namespace

BENCHMARK(BM_RemoteCells)
    ->ArgNames({"cells", "fps"})
    ->ArgsProduct({{1, 4, 16}, {5, 15}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_CurlTurbojpeg)
    ->ArgNames({"cells", "fps"})
    ->ArgsProduct({{1, 4, 16}, {5, 15}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
CORVANTA_BENCH_COUNTER_RATIO(BM_RemoteCells, BM_CurlTurbojpeg, "cpu_ms_per_frame");
CORVANTA_BENCH_COUNTER_RATIO(BM_RemoteCells, BM_CurlTurbojpeg, "fps_per_cell");
