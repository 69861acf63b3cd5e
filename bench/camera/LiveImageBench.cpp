// The work of one live image reply (the frame read, stamp, encode at quality 75, write under a
// hidden name and rename) and of one applet frame (the frame read and a copy, vector stamp, swap,
// flip, encode into memory) on the synthetic camera, against libjpeg-turbo encoding the same
// stamped frame at quality 75 on one core: one encode per request is the floor of both.
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "camera/FrameAccess.h"
#include "camera/FrameSource.h"
#include "camera/SurveillanceImage.h"
#include "common/Clock.h"
#include "common/JpegFile.h"
#include "head/TrackOverlay.h"
#include "outside/capturio/Capvid.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// EnsureApp gives the stamp's font the application object it needs. Open starts the synthetic
// capture and waits for a first picture. Take reads the current frame under CFrameAccess's lock,
// and GrabCopy copies that frame into a caller's buffer. LiveImageCycle, AppletFrame and
// EncodeReference each open their own capture and time one request per iteration. EncodeReference
// does its stamping, encoding and decoding before the loop, so only its encode is timed; the ratio
// lines pair each request with that encode at the same size.
CORVANTA_BENCH_UNDER_X("the stamp's fonts from the X server's platform, as the camera has them; no window");

// The stamp's font needs the application object.
void EnsureApp() {
    // An application made earlier in the process is used as it is. Otherwise the statics keep argc
    // and argv alive as long as the application, which Qt requires.
    if (!QGuiApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_camera_live_image";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
}

bool Open(CCapvid& capvid, int width, int height) {
    EnsureApp();
    capvid.GetDeviceInfo();
    int index = -1;
    for (int i = 0; i < capvid.GetVideoDeviceCount(); ++i)
        if (std::string(capvid.GetVideoDevicePath(i)) == "synthetic:0")
            index = i;
    if (index < 0 || capvid.InitVideo(index) < 0)
        return false;
    VIDEORECT rect{width, height, 0, 0, width, height, 0, 0};
    CAPPARAM param;
    capvid.SetFrameRate(30.0);
    if (!capvid.BuildPreview(&rect, &param) || !capvid.OpenPreview())
        return false;
    for (int i = 0; i < 1000 && capvid.GetCurrentImage(nullptr, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // As in the capture wait above: about 10 s of 10 ms polls for a nonzero GetCurrentImage.
    return capvid.GetCurrentImage(nullptr, 0) != 0;
}

// The current picture, taken under the frame lock.
CameraFrame Take(CFrameAccess& frame, CCapvid& capvid) {
    // A lock not taken gives an empty frame, which callers test as false.
    if (!frame.Lock())
        return {};
    CameraFrame taken = MakeCameraFrame(capvid.GetCurrentFrame());
    frame.Unlock();
    return taken;
}

// The same, copied out for drawing into.
bool GrabCopy(CFrameAccess& frame, CCapvid& capvid, std::vector<BYTE>& copy, BITMAPINFOHEADER& header) {
    const CameraFrame taken = Take(frame, capvid);
    copy.assign(taken.Pixels(), taken.Pixels() + taken.Bytes());
    header = taken.header;
    // Copy and header are assigned either way; the result says whether a frame was taken.
    return static_cast<bool>(taken);
}

void LiveImageCycle(benchmark::State& state, int width, int height) {
    CCapvid capvid;
    if (!Open(capvid, width, height)) {
        state.SkipWithError("cannot open the synthetic camera");
        return;
    }
    QTemporaryDir dir;
    // Each reply is first written under this dot-named file, then renamed into place.
    const std::string part = dir.path().toStdString() + "/.cam1test.part";
    const std::string names[2] = {dir.path().toStdString() + "/cam1test.jpeg.jpg",
                                  dir.path().toStdString() + "/cam1test.jpeh.jpg"};
    CFrameAccess frame;
    int turn = 0;
    for (auto _ : state) {
        const CameraFrame taken = Take(frame, capvid);
        if (!taken) {
            state.SkipWithError("no frame");
            break;
        }
        const std::vector<BYTE> jpeg = StampAndEncodeFrame(
            taken.header, taken.Pixels(), taken.Bytes(), SurveillanceStampText(TheClock().NowLocal(), ""), 9);
        std::FILE* file = std::fopen(part.c_str(), "wb");
        if (!file || std::fwrite(jpeg.data(), 1, jpeg.size(), file) != jpeg.size() ||
            std::fclose(file) != 0) {
            state.SkipWithError("cannot write");
            break;
        }
        // turn starts at 0 and flips each iteration: the first rename goes to names[1], the second
        // to names[0], and the third replaces the names[1] file from the first.
        std::filesystem::rename(part, names[turn ^= 1]);
    }
}

void AppletFrame(benchmark::State& state, int width, int height) {
    CCapvid capvid;
    if (!Open(capvid, width, height)) {
        state.SkipWithError("cannot open the synthetic camera");
        return;
    }
    CFrameAccess frame;
    std::vector<BYTE> copy;
    BITMAPINFOHEADER header{};
    // Fixed room for the encoded image, raw size plus 64 KiB: 640 × 480 × 3 + 65536 = 987136
    // bytes.
    std::vector<BYTE> jpeg(static_cast<std::size_t>(width) * height * 3 + 65536);
    for (auto _ : state) {
        if (!GrabCopy(frame, capvid, copy, header)) {
            state.SkipWithError("no frame");
            break;
        }
        // The view wraps the copy, so the text is drawn into the copy and not into the capture's
        // frame.
        TrackFrame track{copy.data(), width, height};
        // A fixed text, so every iteration draws the same glyphs.
        DrawVectorText(5, height - 9, 6, 6, 15, "2006-03-14 09:40:00", track);
        // The channel swap and the row flip work in place on the copy, which GrabCopy refills at
        // each iteration, so each frame is converted exactly once.
        JpegFile::BGRFromRGB(copy.data(), static_cast<UINT>(width), static_cast<UINT>(height));
        JpegFile::VertFlipBuf(copy.data(), static_cast<UINT>(width) * 3, static_cast<UINT>(height));
        benchmark::DoNotOptimize(JpegFile::RGBToJpegMemory(jpeg.data(), jpeg.size(), copy.data(),
                                                           static_cast<UINT>(width),
                                                           static_cast<UINT>(height), TRUE, 75));
    }
}

// libjpeg-turbo's own call on the same stamped frame (top-down RGB), quality 75.
void EncodeReference(benchmark::State& state, int width, int height) {
    CCapvid capvid;
    if (!Open(capvid, width, height)) {
        state.SkipWithError("cannot open the synthetic camera");
        return;
    }
    CFrameAccess frame;
    std::vector<BYTE> copy;
    BITMAPINFOHEADER header{};
    if (!GrabCopy(frame, capvid, copy, header)) {
        state.SkipWithError("no frame");
        return;
    }
    // The reference frame carries a stamp like the live image's. It is encoded here and decoded
    // back to RGB, so the timed encode gets the same stamped pixels.
    const std::vector<BYTE> stamped =
        StampAndEncodeFrame(header, copy.data(), copy.size(), "2006-03-14 09:40:00.000", 9);
    std::vector<BYTE> rgb;
    UINT w = 0, h = 0;
    // The decoded size must equal the requested one (for example 1280 × 720); any other size, or a
    // failed decode, skips the case.
    if (stamped.empty() || !JpegFile::JpegFileToRGB(nullptr, stamped.data(), stamped.size(), w, h, rgb) ||
        w != static_cast<UINT>(width) || h != static_cast<UINT>(height)) {
        state.SkipWithError("the stamped frame does not decode");
        return;
    }
    // Raw RGB size plus 64 KiB of room, as in AppletFrame.
    std::vector<BYTE> jpeg(rgb.size() + 65536);
    for (auto _ : state)
        benchmark::DoNotOptimize(JpegFile::RGBToJpegMemory(jpeg.data(), jpeg.size(), rgb.data(),
                                                           static_cast<UINT>(width),
                                                           static_cast<UINT>(height), TRUE, 75));
}

void BM_LiveImage640(benchmark::State& state) {
    LiveImageCycle(state, 640, 480);
}
void BM_LiveImage1280(benchmark::State& state) {
    LiveImageCycle(state, 1280, 720);
}
void BM_AppletFrame640(benchmark::State& state) {
    AppletFrame(state, 640, 480);
}
void BM_AppletFrame1280(benchmark::State& state) {
    AppletFrame(state, 1280, 720);
}
void BM_EncodeQ75_640(benchmark::State& state) {
    EncodeReference(state, 640, 480);
}
void BM_EncodeQ75_1280(benchmark::State& state) {
    EncodeReference(state, 1280, 720);
}

} // namespace

BENCHMARK(BM_LiveImage640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveImage1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppletFrame640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppletFrame1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeQ75_640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeQ75_1280)->Unit(benchmark::kMillisecond);
// Each ratio sets one request against the bare encode at the same size.
CORVANTA_BENCH_RATIO(BM_LiveImage640, BM_EncodeQ75_640);
CORVANTA_BENCH_RATIO(BM_LiveImage1280, BM_EncodeQ75_1280);
CORVANTA_BENCH_RATIO(BM_AppletFrame640, BM_EncodeQ75_640);
CORVANTA_BENCH_RATIO(BM_AppletFrame1280, BM_EncodeQ75_1280);
