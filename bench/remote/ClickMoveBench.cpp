// The click move with a picture ("MH" of the command socket, in process): the session check, the
// move and the frame written as a JPEG into the web root's temp folder, at 320 x 240 and 640 x 480,
// against JpegFile::RGBToJpegFile of the same frame into the same folder. And the HTTP move request
// (".skeyracontrol") over loopback against a static file of the same server as large as its reply,
// one request per connection. p50 and p99 per request.

#include "bench/support/BenchClient.h"
#include "bench/support/BenchLatency.h"
#include "bench/support/BenchRatio.h"
#include "bench/webserver/BenchServer.h"
#include "common/JpegFile.h"
#include "common/Settings.h"
#include "remote/HeadCommands.h"
#include "remote/HeadControl.h"
#include "remote/OnlineUserTable.h"
#include "remote/RemoteHeadCommandWindow.h"
#include "webserver/HttpHandlers.h"
#include "webserver/HttpSvrDoc.h"
#include "webserver/PHPRequestSocket.h"
#include "webserver/PHPSocketDoc.h"
#include "webserver/Request.h"
#include "webserver/RequestSocket.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <fstream>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A web root of this run, removed at its end.
struct BenchWebRoot {
    // The process id in the name keeps runs that go at the same time from sharing a web root.
    std::string path =
        std::filesystem::temp_directory_path().string() + "/corvanta-click-bench-" + std::to_string(getpid());
    BenchWebRoot() { std::filesystem::create_directories(path + "/temp"); }
    ~BenchWebRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The root is made on the first call and removed by its destructor when the program ends; callers
// get a copy of the path.
std::string WebRoot() {
    static const BenchWebRoot root;
    return root.path;
}

// A frame of the camera's grab: bottom-up BGR with a gradient, so the encoder has work to do.
std::vector<BYTE> Frame(int width, int height) {
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>((i * 7 + i / 3 / static_cast<std::size_t>(width)) & 0xFF);
    return pixels;
}

class CBenchWindow : public IRemoteHeadCommandWindow {
public:
    CBenchWindow(int width, int height) : m_width(width), m_height(height), m_frame(Frame(width, height)) {
        m_users.Add("tune1", "127.0.0.1", FALSE, "admin");
    }
    COnlineUserTable& GetOnlineUsers() override { return m_users; }
    BOOL GuestsAllowed() override { return TRUE; }
    BOOL GuestsMayMove() override { return TRUE; }
    void GoHome() override {}
    int GetHeadState() override { return 1; }
    BOOL IsVideoReady() override { return TRUE; }
    void GetVideoSize(int& width, int& height) override {
        width = m_width;
        height = m_height;
    }
    void GetDegreesPerImage(float& x, float& y) override {
        x = 44.76f;
        y = 38.6f;
    }
    void HeadMoveBy(int, int) override {}
    void HeadMoveTo(int, int) override {}
    void HeadPositionPixels(int& x, int& y) override { x = y = 0; }
    bool GetHeadDegrees(double& pan, double& tilt) override {
        pan = tilt = 0;
        return true;
    }
    double GetZoom() override { return 100; }
    double GetZoomStep() override { return 10; }
    int ZoomSteps(float) override { return 2; }
    void ResetZoom() override {}
    DWORD GetTrackingMode() override { return 0; }
    void SetTrackingMode(DWORD) override {}
    BOOL IsTracking() override { return FALSE; }
    void EnableTracking(BOOL) override {}
    void ClickVideo(int, int) override {}
    void SettleTracking(int) override {}
    void GetHomeDegrees(std::string& pan, std::string& tilt) override { pan = tilt = "0"; }
    std::string GetTourPositions() override { return ""; }
    std::string GetTourNames() override { return ""; }
    void RefillPresets() override {}
    bool GetPreset(int, int&, int&) override { return false; }
    RemoteHeadValues GetHeadValues() override { return {}; }
    void SetHeadHome(int, int) override {}
    void SetHeadLimits(int, int, int, int) override {}
    void SetNudge(int, int) override {}
    void SetLights(int) override {}
    void SendHeadCommand(const std::string&) override {}
    void HeadLinkCommand(char, int) override {}
    void SetFieldOfView(double, double) override {}
    double GetHeadSpeed() override { return 6; }
    void SetHeadSpeed(double) override {}
    float GetDigitalZoomFactor() override { return 1; }
    RemoteZoomSettings GetZoomSettings() override { return {}; }
    void SetZoomSettings(const RemoteZoomSettings&) override {}
    DWORD GetSettingDWord(const char*) override { return 0; }
    void SetSettingDWord(const char*, DWORD) override {}
    std::string GetSettingString(const char*) override { return ""; }
    void SetSettingString(const char*, const std::string&) override {}
    IGuardTourControl& GetGuardTour() override { return m_tour; }
    void ArmGuardTourTimeout() override {}
    bool IsCameraBusy() override { return false; }
    std::string GetWebRoot() override { return WebRoot(); }
    // As the camera does: the grab is copied into the frame buffer, turned and encoded.
    int CaptureFramePicture(const std::string& path) override {
        // Copying first means each call converts a fresh frame, because the swap and flip below
        // work in place. With an empty path, only the copy is done and 0 is returned.
        m_grab = m_frame;
        if (path.empty())
            return 0;
        const UINT w = static_cast<UINT>(m_width);
        const UINT h = static_cast<UINT>(m_height);
        JpegFile::BGRFromRGB(m_grab.data(), w, h);
        JpegFile::VertFlipBuf(m_grab.data(), w * 3, h);
        // The result is 0 when the JPEG at quality 75 was written and 1 when it was not.
        return JpegFile::RGBToJpegFile(path, m_grab.data(), w, h, TRUE, 75) ? 0 : 1;
    }

private:
    class CNoTour : public IGuardTourControl {
    public:
        void Reset(bool) override {}
        void Parse(const std::string&) override {}
        void SetSpeed(int) override {}
        void PostContinue() override {}
        void PostPause() override {}
        bool IsRunning() override { return false; }
    };
    int m_width;
    int m_height;
    std::vector<BYTE> m_frame;
    std::vector<BYTE> m_grab;
    COnlineUserTable m_users;
    CNoTour m_tour;
};

// Every command is passed to CHeadCommands::Handle, and its return value is ignored.
class CHandlers : public CPHPCommandHandlers {
public:
    explicit CHandlers(CHeadCommands& commands) : m_commands(commands) {}
    void OnCommand(const PHPCommand& command, CPHPRequestSocket& socket) override {
        m_commands.Handle(command, socket);
    }

private:
    CHeadCommands& m_commands;
};

void BM_ClickMoveWithPicture(benchmark::State& state) {
    CBenchWindow window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CHeadControl control(window);
    CHeadCommands commands(window, control);
    auto shared = std::make_shared<PHPSocketShared>(PHPSocketShared{std::make_shared<CHandlers>(commands)});
    // Fields are separated by \x01 and carry the same offsets, 10 and -5, and the same user as
    // kMovePath.
    const std::string request =
        std::string("\x01MH\x01r\x01") + "10\x01-5\x01tune1\x01" + "127.0.0.1\x01n1\x01n0\x01move\x01";
    std::vector<double> micros;
    for (auto _ : state) {
        // The clock starts before the socket is built, so each sample covers construction, parsing
        // and dispatch.
        const auto start = std::chrono::steady_clock::now();
        CPHPRequestSocket socket(shared);
        socket.Receive(request.data(), request.size());
        socket.Dispatch();
        // An rfind at position 0 tests for a prefix: any reply that does not begin with this text
        // stops the run.
        if (socket.GetText().rfind("Succ=TRUE&mvResult=&NewX=", 0) != 0) {
            state.SkipWithError(("refused: " + socket.GetText()).c_str());
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    corvanta::bench::ReportMicros(state, micros);
}

// This baseline encodes the generated frame as it is, with no copy, swap or flip, and overwrites
// the same file on every iteration.
void BM_JpegOfTheSameFrame(benchmark::State& state) {
    const UINT w = static_cast<UINT>(state.range(0));
    const UINT h = static_cast<UINT>(state.range(1));
    std::vector<BYTE> frame = Frame(static_cast<int>(w), static_cast<int>(h));
    const std::string path = WebRoot() + "/temp/reference.jpg";
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!JpegFile::RGBToJpegFile(path, frame.data(), w, h, TRUE, 75)) {
            state.SkipWithError("not written");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    corvanta::bench::ReportMicros(state, micros);
}

// The move request's handlers of the HTTP server.
class CMoveHandlers : public CHttpHandlers {
public:
    // m_window is declared before m_control, so it is built first, before m_control takes a
    // reference to it.
    CMoveHandlers() : m_window(320, 240), m_control(m_window) {}
    void HandleControlRequest(CRequestSocket& socket, const std::string& request,
                              std::string& reply) override {
        // When the socket has no request object, the reply stays empty.
        reply.clear();
        if (const CRequest* r = socket.GetRequest())
            m_control.HandleControlRequest(request, r->m_clientAddress, FALSE, reply);
    }

private:
    CBenchWindow m_window;
    CHeadControl m_control;
};

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_remote_click_move";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// One GET on a connection of its own; the reply, empty on failure.
std::string Fetch(int port, const std::string& path) {
    // HTTP/1.0 has the server close the connection after one reply.
    return corvanta::bench::Exchange(port, "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

const char kMovePath[] = "/a.skeyracontrol?UserID=tune1&XPos=10&YPos=-5";

// The HTTP server with the move request, on a Qt thread of its own (the camera's UI thread).
CBenchServer& Server() {
    // The comma expression creates the application before the server and passes only the web root.
    // The lambda makes the handlers that serve the move path.
    static CBenchServer server((App(), WebRoot()), [] { return std::make_shared<CMoveHandlers>(); });
    return server;
}

// A request counts as answered when its reply holds "200" anywhere.
void FetchLoop(benchmark::State& state, const std::string& path) {
    if (Server().Port() == 0) {
        state.SkipWithError("the server did not listen");
        return;
    }
    corvanta::bench::MeasureLatency(
        state, [&] { return Fetch(Server().Port(), path).find("200") != std::string::npos; }, "no reply");
}

void BM_HttpMoveRequest(benchmark::State& state) {
    FetchLoop(state, kMovePath);
}

// A static file as large as the move request's reply body.
void BM_HttpStaticFileAsLarge(benchmark::State& state) {
    // The body size is the reply length minus the header and its four-byte blank line; a 300-byte
    // reply whose header ends at 200 gives 300 - 200 - 4 = 96. This runs once, and a size of 0
    // skips the benchmark.
    static const bool made = [] {
        const std::string reply = Server().Port() != 0 ? Fetch(Server().Port(), kMovePath) : "";
        const std::size_t head = reply.find("\r\n\r\n");
        const std::size_t size = head == std::string::npos ? 0 : reply.size() - head - 4;
        std::ofstream(WebRoot() + "/same.txt", std::ios::binary) << std::string(size, 'x');
        return size > 0;
    }();
    if (!made) {
        state.SkipWithError("no move reply to match");
        return;
    }
    FetchLoop(state, "/same.txt");
}

// Real time is measured because the server does its work on its own thread, so the calling
// thread's CPU time would leave that work out.
BENCHMARK(BM_HttpMoveRequest)->UseRealTime();
BENCHMARK(BM_HttpStaticFileAsLarge)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_HttpMoveRequest, BM_HttpStaticFileAsLarge);

// Each pair gives the width and height, read back through state.range(0) and state.range(1).
BENCHMARK(BM_ClickMoveWithPicture)->Args({320, 240})->Args({640, 480})->UseRealTime();
BENCHMARK(BM_JpegOfTheSameFrame)->Args({320, 240})->Args({640, 480})->UseRealTime();
CORVANTA_BENCH_RATIO(BM_ClickMoveWithPicture, BM_JpegOfTheSameFrame);

} // namespace
