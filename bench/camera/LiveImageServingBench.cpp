// A running lumivue on the synthetic camera serves 1, 4 and 16 loopback clients at once, at 640 x 480
// and 1280 x 720: the live image cycle (the reply, then the file it names) and the applet's frame at
// remote frame rates 5 and 30, each with a "GV" round trip on the command socket meanwhile.
// References, same run and client: libjpeg-turbo encoding the camera's own stamped frame at quality
// 75 on one core (one encode per live image is the floor), and for the applet route nginx serving
// that frame as a cached file and the Debian `motion` daemon's /current picture of the same synthetic
// scene (fed to it as a JPEG file it watches; installed with apt-get when missing, else skipped).
// Every iteration is 64 requests shared by the clients; the live cycle's iterations are 64 cycles per
// client (and its reference as many encodes), so that the first connections of 16 clients, which
// overflow the listen queue of 5 whatever the camera does (a second of SYN retry, the p99), weigh
// on the figures no more than on those of one client.
//
// The cameras draw to an X server as they do for a user: the display given, else an Xvfb of the
// run's own under xvfb-run (the first line printed names it).
//
// Connections: the camera's HTTP server keeps a listen queue of 5 and answers one request per
// connection; every client here, towards any server, opens a connection per request (HTTP/1.0) and
// reads to the close. Beyond 5 waiting connections the kernel drops new ones until the client
// retries (a second), which shows in the p99 of 16 clients.
//
// The live cycle runs with the "GV" round trips (BM_LiveImageCycle) and alone (BM_LiveImageAlone); both
// also report the fresh pictures per second (distinct pictures the clients got), the
// cores the camera used meanwhile (its CPU seconds over the wall time), the share of it its GUI
// thread used ("gui_cores"), one core's encodes per CPU second, and "goal" = fresh/s / (encodes/s
// per core x cores): 1 means the camera spends no more CPU per picture than the bare encode;
// "cycle_goal" is the same over every cycle's picture, fresh or fetched by two clients.
// BM_LiveImagePlain runs the same cycles against a plain one-thread server of the same rules in this
// process, on the same cores ("camera_cores" are then its thread's); the ratio lines give the
// camera's goal and p99 over the plain server's.

#include "bench/support/BenchCameraSetup.h"
#include "bench/support/BenchClient.h"
#include "bench/support/BenchLatency.h"
#include "bench/support/BenchMotion.h"
#include "bench/support/BenchNginx.h"
#include "bench/support/BenchProgram.h"
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchScene.h"
#include "bench/support/BenchXServer.h"
#include "camera/SurveillanceImage.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "outside/capturio/Capvid.h"
#include "platform/MessageWindow.h"
#include "platform/Messages.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using corvanta::bench::FreePorts;
using corvanta::bench::MotionAvailable;
using corvanta::bench::ProgramFolder;
using corvanta::bench::StoreDword;
using corvanta::bench::StoreString;

constexpr int kRequests = 64;
constexpr const char* kCamera = "Software\\Corvanta\\Gridvue\\Lumivues\\cam1";

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_camera_live_serving";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

CORVANTA_BENCH_UNDER_X("the cameras under camera-host");

// Runs work on a thread of its own while this thread's event loop runs (the camera's cell lives
// here and the camera waits on it for its records), at most 5 minutes.
template <typename Work> auto Serving(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get(); // the sockets' own time-outs end the work
}

using corvanta::bench::Exchange;
using corvanta::bench::Percentile;

std::string Body(const std::string& answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return answer.rfind("HTTP/1.1 200 OK", 0) == 0 && end != std::string::npos ? answer.substr(end + 4) : "";
}

std::string Command(int port, const std::vector<std::string>& fields) {
    return Exchange(port, corvanta::bench::CommandBytes(fields), true);
}

// Ends a child: asked first, then killed; at most 40 s.
void End(QProcess& process, const std::vector<QString>& stopCommand = {}) {
    if (process.state() == QProcess::NotRunning)
        return;
    if (!stopCommand.empty()) {
        QProcess stop;
        stop.setStandardOutputFile(QProcess::nullDevice());
        stop.start(stopCommand.front(), QStringList(stopCommand.begin() + 1, stopCommand.end()));
        stop.waitForFinished(30000);
    } else
        process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

// lumivue for one size and remote frame rate, its cell in this process, a guest logged in.
class Camera {
public:
    Camera(int width, int height, int rate) {
        m_cell.Attach(&App(), [this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            int code = -1;
            if (message == WM_COPYDATA && data && data->lpData && data->cbData >= 4)
                std::memcpy(&code, data->lpData, 4);
            if (code == 3) // the port: the servers listen
                m_listening = true;
            return message == WM_COPYDATA ? 1 : 0;
        });
        m_port = FreePorts();
        const std::string root = m_web.path().toStdString();
        StoreDword(std::string(kCamera) + "\\HttpSvr", "Port", static_cast<DWORD>(m_port));
        StoreDword(std::string(kCamera) + "\\PHPSocket", "Port", static_cast<DWORD>(m_port + 1));
        StoreString(std::string(kCamera) + "\\VideoDriver", "DevicePath", "synthetic:0");
        StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionX", static_cast<DWORD>(width));
        StoreDword(std::string(kCamera) + "\\VideoDriver", "ResolutionY", static_cast<DWORD>(height));
        StoreString(std::string(kCamera) + "\\HttpSvr", "Home", root);
        StoreDword(std::string(kCamera) + "\\HttpSvr", "AllowGuests", 1);
        StoreDword(std::string(kCamera) + "\\HttpSvr", "RemoteFramerate", static_cast<DWORD>(rate));
        // The head service the camera registers with.
        m_head.start(QString::fromStdString(ProgramFolder() + "/tiltrax-service"), QStringList());
        bool headReady = m_head.waitForStarted(10000);
        while (headReady && m_head.readLine().trimmed() != "ready")
            headReady = m_head.canReadLine() || m_head.waitForReadyRead(20000);
        if (!headReady)
            return;
        // Boxes are answered at once and logged, never waited on.
        qputenv("CORVANTA_MESSAGEBOX_LOG", QByteArray::fromStdString(root + "/boxes.log"));
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QString::fromStdString(ProgramFolder() + "/lumivue"),
                        {QString("ph=%1").arg(m_cell.Id()), "ini=cam1.ini"});
        if (!m_process.waitForStarted(10000))
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_listening && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int commands = m_port + 1;
        const std::string login = Serving([commands] {
            return Command(commands, {"LN", "127.0.0.1", "guest", "", "guest"});
        });
        std::smatch m;
        if (m_listening && std::regex_search(login, m, std::regex("userID=([^&]+)&")))
            m_user = m[1].str();
    }
    ~Camera() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // The camera sends its last records to its cell while it ends.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!m_process.waitForFinished(5) && std::chrono::steady_clock::now() < until)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            End(m_process);
        }
        End(m_head, {QString::fromStdString(ProgramFolder() + "/tiltrax-service"), "ctl", "stop"});
    }
    bool Ok() const { return !m_user.empty(); }
    int Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }
    const std::string& User() const { return m_user; }
    std::string Root() const { return m_web.path().toStdString(); }

private:
    platform::CMessageWindow m_cell;
    QTemporaryDir m_web;
    QProcess m_head;
    QProcess m_process;
    int m_port = 0;
    bool m_listening = false;
    std::string m_user;
};

std::string LiveName(const std::string& body) {
    std::smatch m;
    return std::regex_search(body, m, std::regex("'/temp/([^']*)\\.jpg\\?count=")) ? m[1].str() : "";
}

// `clients` threads share each iteration's requests; one more thread asks "GV" meanwhile when
// commandPort is set. request: one request (or cycle); false when it failed.
void RunClients(benchmark::State& state, int clients, int commandPort, const std::function<bool()>& request,
                int requests = kRequests) {
    std::vector<double> latencies, roundTrips;
    std::mutex lock;
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        std::atomic<bool> done{false};
        Serving([&] {
            std::thread gv;
            if (commandPort > 0)
                gv = std::thread([&] {
                    while (!done) {
                        const auto start = std::chrono::steady_clock::now();
                        const bool ok =
                            Command(commandPort, {"GV"}).find("lumivue_md5var=") != std::string::npos;
                        const std::lock_guard<std::mutex> hold(lock);
                        if (!ok)
                            failed = true;
                        roundTrips.push_back(std::chrono::duration<double, std::milli>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
                    }
                });
            if (!corvanta::bench::ShareCalls(clients, requests, request, latencies))
                failed = true;
            done = true;
            if (gv.joinable())
                gv.join();
            return 0;
        });
    }
    if (failed)
        state.SkipWithError("a request failed");
    state.SetItemsProcessed(state.iterations() * requests);
    state.counters["p50_ms"] = Percentile(latencies, 0.50);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    if (commandPort > 0) {
        state.counters["gv_p50_ms"] = Percentile(roundTrips, 0.50);
        state.counters["gv_p99_ms"] = Percentile(roundTrips, 0.99);
    }
}

int HeightOf(int width) {
    return width == 640 ? 480 : 720;
}

struct CameraPictures {
    std::string live;   // a live image file
    std::string applet; // an applet frame
};

// The references' pictures, taken from a camera once per width.
const CameraPictures& Pictures(int width) {
    static std::map<int, CameraPictures> taken;
    auto found = taken.find(width);
    if (found != taken.end())
        return found->second;
    CameraPictures pictures;
    Camera camera(width, HeightOf(width), 5);
    if (camera.Ok()) {
        const int port = camera.Port();
        const std::string user = camera.User();
        pictures = Serving([port, user] {
            CameraPictures got;
            const std::string name =
                LiveName(Body(Exchange(port, "GET /x.skeyraimage?UserID=" + user + " HTTP/1.0\r\n\r\n")));
            if (!name.empty())
                got.live = Body(Exchange(port, "GET /temp/" + name + ".jpg HTTP/1.0\r\n\r\n"));
            got.applet = Body(Exchange(port, "GET /image/video/skeyravideo/appletvideo.jpg?userID=" + user +
                                                 "&ver=3.0 HTTP/1.0\r\n\r\n"));
            return got;
        });
    }
    return taken.emplace(width, pictures).first->second;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One core's encodes per CPU second of the camera's own stamped live image (decoded), quality 75;
// 0 without a picture. Measured once per width.
double EncodesPerCoreSecond(int width) {
    static std::map<int, double> measured;
    if (auto found = measured.find(width); found != measured.end())
        return found->second;
    std::vector<BYTE> rgb;
    UINT w = 0, h = 0;
    const std::string jpeg = Pictures(width).live;
    double rate = 0;
    if (!jpeg.empty() && JpegFile::JpegFileToRGB(nullptr, reinterpret_cast<const BYTE*>(jpeg.data()),
                                                 jpeg.size(), w, h, rgb)) {
        std::vector<BYTE> out(rgb.size() + 65536);
        constexpr int kEncodes = 200;
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < kEncodes; ++i)
            benchmark::DoNotOptimize(
                JpegFile::RGBToJpegMemory(out.data(), out.size(), rgb.data(), w, h, TRUE, 75));
        rate = kEncodes / std::max(ThreadCpuSeconds() - start, 1e-9);
    }
    return measured.emplace(width, rate).first->second;
}

// The reference of the live cycle: a plain server on one thread of this process under the camera's
// rules and nothing more: a listen queue of 5, one request per connection read to its head's end,
// the live image stamped on its top rows (the camera's own stamp, StampAndEncodeFrame, on the
// camera's picture as its frame), encoded, written under a hidden name and renamed over two names in
// turn, the reply naming it; any other request is a file of its folder. What those rules cost: about
// nine system calls a connection.
class PlainServer {
public:
    explicit PlainServer(int width) {
        std::vector<BYTE> rgb;
        UINT w = 0, h = 0;
        const std::string jpeg = Pictures(width).live;
        if (jpeg.empty() || !JpegFile::JpegFileToRGB(nullptr, reinterpret_cast<const BYTE*>(jpeg.data()),
                                                     jpeg.size(), w, h, rgb))
            return;
        // A top-down BGR frame, as the capture's frames are bytes in rows.
        JpegFile::BGRFromRGB(rgb.data(), w, h);
        m_frame = std::move(rgb);
        m_header.biSize = sizeof m_header;
        m_header.biWidth = static_cast<LONG>(w);
        m_header.biHeight = -static_cast<LONG>(h);
        m_header.biBitCount = 24;
        m_header.biCompression = BI_RGB;
        m_header.biSizeImage = static_cast<DWORD>(m_frame.size());
        m_points = w < 320 ? 7 : 9;
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listen, 5) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        std::promise<long long> tid;
        m_thread = std::thread([this, &tid] {
            tid.set_value(static_cast<long long>(gettid()));
            Serve();
        });
        m_tid = tid.get_future().get();
    }
    ~PlainServer() {
        m_stop = true;
        if (m_listen >= 0)
            shutdown(m_listen, SHUT_RDWR); // wakes the accept
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            close(m_listen);
    }
    PlainServer(const PlainServer&) = delete;
    PlainServer& operator=(const PlainServer&) = delete;

    int Port() const { return m_port; }
    double CpuSeconds() const { return corvanta::bench::ThreadCpuSeconds(getpid(), m_tid); }

private:
    void Serve() {
        std::vector<char> block(65536);
        while (!m_stop) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (m_stop || (errno != EINTR && errno != ECONNABORTED))
                    return;
                continue;
            }
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(fd, block.data(), block.size(), 0);
                if (n <= 0)
                    break;
                request.append(block.data(), static_cast<std::size_t>(n));
            }
            const std::size_t from = request.find(' ') + 1;
            const std::string target = request.substr(from, request.find(' ', from) - from);
            std::string reply;
            if (target.find(".skeyraimage") != std::string::npos)
                reply = Picture();
            else
                reply = File(target);
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(fd);
        }
    }

    // A fresh picture under the next of the two names; the reply names it.
    std::string Picture() {
        const std::vector<BYTE> jpeg =
            StampAndEncodeFrame(m_header, m_frame.data(), m_frame.size(),
                                SurveillanceStampText(TheClock().NowLocal(), ""), m_points);
        const std::string name = m_turn++ % 2 ? "plaintest.jpeh" : "plaintest.jpeg";
        const std::string hidden = m_folder.path().toStdString() + "/.plaintest.part";
        const int file = open(hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written =
            file >= 0 && write(file, jpeg.data(), jpeg.size()) == static_cast<ssize_t>(jpeg.size());
        if (file >= 0)
            close(file);
        if (!written ||
            std::rename(hidden.c_str(), (m_folder.path().toStdString() + "/" + name + ".jpg").c_str()) != 0)
            return "HTTP/1.1 500 Internal Server Error\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nServer: "
               "plain\r\n\r\n<script>ResponseImageRequest('TRUE','u','guest','0','0','1','100','/temp/" +
               name + ".jpg?count=" + std::to_string(m_turn) + "','640:480','','0');</script>\n";
    }

    // The file of the folder the target names (its last part), whole.
    std::string File(const std::string& target) {
        const std::string path = m_folder.path().toStdString() + target.substr(target.rfind('/'));
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (file < 0 || fstat(file, &info) != 0) {
            if (file >= 0)
                close(file);
            return "HTTP/1.1 404 Not Found\r\n\r\n";
        }
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-type: image/jpeg\r\nContent-length: " + std::to_string(info.st_size) +
            "\r\n\r\n";
        const std::size_t head = reply.size();
        reply.resize(head + static_cast<std::size_t>(info.st_size));
        const ssize_t n = read(file, reply.data() + head, static_cast<std::size_t>(info.st_size));
        close(file);
        reply.resize(head + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        return reply;
    }

    QTemporaryDir m_folder;
    std::vector<BYTE> m_frame;
    BITMAPINFOHEADER m_header{};
    int m_points = 9;
    int m_listen = -1;
    int m_port = 0;
    unsigned m_turn = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    long long m_tid = 0;
};

// The live cycle; commands: a "GV" round trip runs meanwhile, else the camera serves the cycles
// alone (its CPU then counts the live images only, for the goal).
// The clients' live cycles (the reply, then the file it names) against a server on port whose CPU
// seconds so far cpu tells; the counters of fresh pictures, cores and goals. commandPort: a "GV"
// round trip runs meanwhile.
void MeasureLiveCycles(benchmark::State& state, int port, const std::string& ask, int commandPort,
                       const std::function<double()>& cpu, const std::function<double()>& guiCpu) {
    const int width = static_cast<int>(state.range(0));
    const double encodes = EncodesPerCoreSecond(width);
    std::mutex lock;
    std::set<std::size_t> pictures; // the distinct pictures the clients got
    std::size_t cycles = 0;         // the cycles that got a picture
    const double cpuStart = cpu();
    const double guiStart = guiCpu ? guiCpu() : 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const int clients = static_cast<int>(state.range(1));
    RunClients(
        state, clients, commandPort,
        [&] {
            const std::string name = LiveName(Body(Exchange(port, ask)));
            const std::string picture =
                name.empty() ? "" : Body(Exchange(port, "GET /temp/" + name + ".jpg HTTP/1.0\r\n\r\n"));
            if (picture.empty())
                return false;
            const std::lock_guard<std::mutex> hold(lock);
            pictures.insert(std::hash<std::string>()(picture));
            ++cycles;
            return true;
        },
        kRequests * clients);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cores = (cpu() - cpuStart) / std::max(wall, 1e-9);
    const double fresh = static_cast<double>(pictures.size()) / std::max(wall, 1e-9);
    state.counters["fresh_per_s"] = fresh;
    state.counters["camera_cores"] = cores;
    if (guiCpu)
        state.counters["gui_cores"] = (guiCpu() - guiStart) / std::max(wall, 1e-9);
    state.counters["encodes_per_core_s"] = encodes;
    if (encodes > 0 && cores > 0) {
        state.counters["goal"] = fresh / (encodes * cores);
        // The same for every picture made and fetched, fresh or not: with several clients a file
        // is often renamed over (its name comes round again every other picture) before its
        // client fetches it, and two clients then get the same picture.
        state.counters["cycle_goal"] = static_cast<double>(cycles) / std::max(wall, 1e-9) / (encodes * cores);
    }
}

void LiveImageCycle(benchmark::State& state, bool commands) {
    const int width = static_cast<int>(state.range(0));
    EncodesPerCoreSecond(width); // before the camera runs
    Camera camera(width, HeightOf(width), 5);
    if (!camera.Ok()) {
        state.SkipWithError("the camera did not start");
        return;
    }
    const long long pid = camera.Pid();
    MeasureLiveCycles(
        state, camera.Port(), "GET /x.skeyraimage?UserID=" + camera.User() + " HTTP/1.0\r\n\r\n",
        commands ? camera.Port() + 1 : 0, [pid] { return corvanta::bench::ProcessCpuSeconds(pid); },
        [pid] { return corvanta::bench::ThreadCpuSeconds(pid, pid); });
}

// Arguments: width, clients.
void BM_LiveImageCycle(benchmark::State& state) {
    LiveImageCycle(state, true);
}

// Arguments: width, clients.
void BM_LiveImageAlone(benchmark::State& state) {
    LiveImageCycle(state, false);
}

// The plain server of the same rules, on the same cores (its "camera_cores" are its thread's).
// Arguments: width, clients.
void BM_LiveImagePlain(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    EncodesPerCoreSecond(width);
    PlainServer server(width);
    if (server.Port() == 0) {
        state.SkipWithError("no live image from the camera");
        return;
    }
    MeasureLiveCycles(
        state, server.Port(), "GET /x.skeyraimage?UserID=guest HTTP/1.0\r\n\r\n", 0,
        [&server] { return server.CpuSeconds(); }, nullptr);
}

// libjpeg-turbo on one core, the camera's own stamped live image decoded and encoded again.
void BM_EncodeQ75OneCore(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    std::vector<BYTE> rgb;
    UINT w = 0, h = 0;
    const std::string jpeg = Pictures(width).live;
    if (jpeg.empty() || !JpegFile::JpegFileToRGB(nullptr, reinterpret_cast<const BYTE*>(jpeg.data()),
                                                 jpeg.size(), w, h, rgb)) {
        state.SkipWithError("no live image from the camera");
        return;
    }
    std::vector<BYTE> out(rgb.size() + 65536);
    const int encodes = kRequests * static_cast<int>(state.range(1)); // as many as the cycles
    for (auto _ : state)
        for (int i = 0; i < encodes; ++i)
            benchmark::DoNotOptimize(
                JpegFile::RGBToJpegMemory(out.data(), out.size(), rgb.data(), w, h, TRUE, 75));
    state.SetItemsProcessed(state.iterations() * encodes);
}

// Arguments: width, rate, clients.
void BM_AppletFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    Camera camera(width, HeightOf(width), static_cast<int>(state.range(1)));
    if (!camera.Ok()) {
        state.SkipWithError("the camera did not start");
        return;
    }
    const int port = camera.Port();
    const std::string ask =
        "GET /image/video/skeyravideo/appletvideo.jpg?userID=" + camera.User() + "&ver=3.0 HTTP/1.0\r\n\r\n";
    RunClients(state, static_cast<int>(state.range(2)), port + 1,
               [&] { return !Body(Exchange(port, ask)).empty(); });
}

// nginx serving the camera's applet frame as a file.
void BM_NginxCachedFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    QTemporaryDir root;
    const std::string frame = Pictures(width).applet;
    if (frame.empty()) {
        state.SkipWithError("no applet frame from the camera");
        return;
    }
    std::ofstream(root.path().toStdString() + "/frame.jpg", std::ios::binary) << frame;
    corvanta::bench::CBenchNginx nginx(root.path().toStdString());
    if (!nginx.Ok()) {
        state.SkipWithError("nginx did not start (package nginx-light)");
        return;
    }
    const int port = nginx.Port();
    RunClients(state, static_cast<int>(state.range(2)), 0,
               [port] { return !Body(Exchange(port, "GET /frame.jpg HTTP/1.0\r\n\r\n")).empty(); });
}

// `motion` on the synthetic scene at one size and rate: a thread of this process renders the scene
// with the capture library and replaces the JPEG file motion watches at that rate (motion reads a
// file again when it changed); motion serves its newest picture as /0/current on a stream port of
// its own. Waits: up to 30 s for the first picture; at the end 10 s for motion to stop before it is
// killed, and 10 s after that.
class Motion {
public:
    Motion(int width, int height, int rate) {
        if (!MotionAvailable() || !OpenScene(width, height, rate))
            return;
        const std::string dir = m_dir.path().toStdString();
        m_feeder = std::thread([this, dir, rate] { Feed(dir, rate); });
        m_port = FreePorts();
        std::ofstream(dir + "/motion.conf")
            << "daemon off\nsetup_mode off\nlog_level 4\ntarget_dir " << dir << "\nnetcam_url jpeg://" << dir
            << "/scene.jpg\nwidth " << width << "\nheight " << height << "\nframerate " << rate
            << "\npicture_output off\nmovie_output off\nwebcontrol_port 0\nstream_port " << m_port
            << "\nstream_localhost on\nstream_maxrate " << rate << "\nstream_quality 75\n";
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QString::fromStdString(dir + "/motion.log"));
        m_process.start("/usr/bin/motion", {"-n", "-c", QString::fromStdString(dir + "/motion.conf")});
        if (!m_process.waitForStarted(10000))
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_ok && std::chrono::steady_clock::now() < until) {
            m_ok = !Body(Exchange(m_port, "GET /0/current HTTP/1.0\r\n\r\n")).empty();
            if (!m_ok)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Motion() {
        m_stop = true;
        if (m_feeder.joinable())
            m_feeder.join();
        End(m_process);
    }
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    bool Ok() const { return m_ok; }
    int Port() const { return m_port; }

private:
    bool OpenScene(int width, int height, int rate) {
        m_capvid.GetDeviceInfo();
        int index = -1;
        for (int i = 0; i < m_capvid.GetVideoDeviceCount(); ++i)
            if (std::string(m_capvid.GetVideoDevicePath(i)) == "synthetic:0")
                index = i;
        if (index < 0 || m_capvid.InitVideo(index) < 0)
            return false;
        VIDEORECT rect{width, height, 0, 0, width, height, 0, 0};
        CAPPARAM param;
        m_capvid.SetFrameRate(rate);
        return m_capvid.BuildPreview(&rect, &param) && m_capvid.OpenPreview();
    }

    // Every 1000 / rate ms: the scene's newest frame as the JPEG file motion watches (written aside
    // and renamed, so motion never reads half a file).
    void Feed(const std::string& dir, int rate) {
        std::vector<BYTE> frame, jpeg;
        std::vector<const BYTE*> rows;
        while (!m_stop) {
            if (corvanta::bench::SceneJpeg(m_capvid, frame, rows, jpeg)) {
                std::ofstream(dir + "/scene.part", std::ios::binary)
                    .write(reinterpret_cast<const char*>(jpeg.data()),
                           static_cast<std::streamsize>(jpeg.size()));
                std::rename((dir + "/scene.part").c_str(), (dir + "/scene.jpg").c_str());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / std::max(rate, 1)));
        }
    }

    QTemporaryDir m_dir;
    CCapvid m_capvid;
    std::thread m_feeder;
    std::atomic<bool> m_stop{false};
    QProcess m_process;
    int m_port = 0;
    bool m_ok = false;
};

// motion's /current of the same scene at the same rate, the same clients and connection rule.
// Arguments: width, rate, clients.
void BM_MotionCurrent(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    Motion motion(width, HeightOf(width), static_cast<int>(state.range(1)));
    if (!motion.Ok()) {
        state.SkipWithError("motion did not serve /0/current (package motion)");
        return;
    }
    const int port = motion.Port();
    RunClients(state, static_cast<int>(state.range(2)), 0,
               [port] { return !Body(Exchange(port, "GET /0/current HTTP/1.0\r\n\r\n")).empty(); });
}

void LiveCases(benchmark::internal::Benchmark* b) {
    for (int width : {640, 1280})
        for (int clients : {1, 4, 16})
            b->Args({width, clients});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

void AppletCases(benchmark::internal::Benchmark* b) {
    for (int width : {640, 1280})
        for (int rate : {5, 30})
            for (int clients : {1, 4, 16})
                b->Args({width, rate, clients});
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

} // namespace

BENCHMARK(BM_LiveImageCycle)->Apply(LiveCases);
BENCHMARK(BM_LiveImageAlone)->Apply(LiveCases);
BENCHMARK(BM_LiveImagePlain)->Apply(LiveCases);
BENCHMARK(BM_EncodeQ75OneCore)->Apply(LiveCases);
BENCHMARK(BM_AppletFrame)->Apply(AppletCases);
BENCHMARK(BM_NginxCachedFrame)->Apply(AppletCases);
// motion answers /current in about half a second whatever the rate: one iteration per case.
BENCHMARK(BM_MotionCurrent)->Apply(AppletCases)->Iterations(1);
CORVANTA_BENCH_RATIO(BM_LiveImageCycle, BM_EncodeQ75OneCore);
CORVANTA_BENCH_RATIO(BM_LiveImageAlone, BM_EncodeQ75OneCore);
CORVANTA_BENCH_RATIO(BM_LiveImagePlain, BM_EncodeQ75OneCore);
// The camera's goal and p99 beside the plain server's (the counter of each over the other's).
CORVANTA_BENCH_COUNTER_RATIO(BM_LiveImageAlone, BM_LiveImagePlain, "goal");
CORVANTA_BENCH_COUNTER_RATIO(BM_LiveImageAlone, BM_LiveImagePlain, "p99_ms");
CORVANTA_BENCH_RATIO(BM_AppletFrame, BM_NginxCachedFrame);
CORVANTA_BENCH_RATIO(BM_AppletFrame, BM_MotionCurrent);
