// The screenshot take (the current picture taken under the frame lock, then its header and pixels
// written into the screenshot block) against a memcpy of one frame, at 640 x 480 and 1280 x 720;
// and the snapshot's file (colour swap, row flip, JPEG of quality 75) against libjpeg's encode of
// the same picture through JpegFile, in the same run.
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "camera/ClipRecorder.h"
#include "camera/FrameAccess.h"
#include "camera/FrameSource.h"
#include "camera/ScreenShotTaker.h"
#include "common/JpegFile.h"
#include "outside/capturio/Capvid.h"
#include "platform/DataRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// No window is opened and nothing is drawn; the only frames here come from the capture library
// inside this process.
CORVANTA_BENCH_DRAWS_NOTHING("the capture library's frames in this process, no application and no window");

// Opens the device listed as "synthetic:0" at the given size and 30 frames a second, then waits
// for a first frame; if several devices match, the last one listed wins.
bool Open(CCapvid& capvid, int width, int height) {
    capvid.GetDeviceInfo();
    int index = -1;
    for (int i = 0; i < capvid.GetVideoDeviceCount(); ++i)
        if (std::string(capvid.GetVideoDevicePath(i)) == "synthetic:0")
            index = i;
    // A negative index means no synthetic device was listed, and a negative InitVideo return is
    // taken as failure.
    if (index < 0 || capvid.InitVideo(index) < 0)
        return false;
    VIDEORECT rect{width, height, 0, 0, width, height, 0, 0};
    CAPPARAM param;
    capvid.SetFrameRate(30.0);
    if (!capvid.BuildPreview(&rect, &param) || !capvid.OpenPreview())
        return false;
    // The first frame, within 10 s.
    for (int i = 0; i < 1000 && capvid.GetCurrentImage(nullptr, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The frame check is repeated after the wait so that running out of tries (1000 × 10 ms)
    // returns false rather than trusting the loop's exit.
    return capvid.GetCurrentImage(nullptr, 0) != 0;
}

void Take(benchmark::State& state, int width, int height) {
    CCapvid capvid;
    CScreenShotTaker block;
    // The block is sized by BlockSizeFor for this width and height, so it must hold the header and
    // the pixels that are written below.
    if (!Open(capvid, width, height) ||
        !block.Create("bench", 0, CScreenShotTaker::BlockSizeFor(width, height))) {
        state.SkipWithError("cannot open the synthetic camera or the block");
        return;
    }
    CFrameAccess frame;
    for (auto _ : state) {
        if (!frame.Lock()) {
            state.SkipWithError("frame lock not taken");
            break;
        }
        // The frame lock is held only while the current frame is taken; it is released before
        // either copy, so the block writes run outside the lock.
        const CameraFrame taken = MakeCameraFrame(capvid.GetCurrentFrame());
        frame.Unlock();
        std::memcpy(block.GetView(), &taken.header, sizeof taken.header);
        // The pixels go straight after the header, in the same order the block's reader would see
        // them.
        std::memcpy(block.GetView() + sizeof taken.header, taken.Pixels(), taken.Bytes());
        benchmark::ClobberMemory();
    }
    // Only pixel bytes are counted, width × height × 3 per round (640 × 480 gives 921600); the
    // header is left out.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(width) * height * 3);
}

void Memcpy(benchmark::State& state, int width, int height) {
    // The source is width × height × 3 plus 40 bytes, filled with 1: 921640 bytes at 640 × 480.
    std::vector<BYTE> from(40 + static_cast<std::size_t>(width) * height * 3, 1);
    std::vector<BYTE> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    // This count includes the extra 40 bytes, unlike the count in Take.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}

// A picture with some detail, as a camera's frame has.
std::vector<BYTE> Picture(int width, int height) {
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>((i * 7 + i / 1931) & 0xFF);
    return pixels;
}

void BM_SnapshotFile(benchmark::State& state) {
    const std::vector<BYTE> picture = Picture(640, 480);
    const std::string path = platform::DataRoot() + "/bench-snapshot.jpg";
    for (auto _ : state) {
        // A fresh copy is made in each round, so every encode starts from the same pixels and both
        // file benchmarks pay the same copy.
        std::vector<BYTE> frame = picture;
        benchmark::DoNotOptimize(WriteSnapshotJpeg(path, frame, 640, 480));
    }
}

void BM_JpegFileEncode(benchmark::State& state) {
    const std::vector<BYTE> picture = Picture(640, 480);
    const std::string path = platform::DataRoot() + "/bench-plain.jpg";
    for (auto _ : state) {
        std::vector<BYTE> frame = picture;
        benchmark::DoNotOptimize(JpegFile::RGBToJpegFile(path, frame.data(), 640, 480, TRUE, 75));
    }
}

void BM_ScreenshotTake640(benchmark::State& state) {
    Take(state, 640, 480);
}
void BM_ScreenshotTake1280(benchmark::State& state) {
    Take(state, 1280, 720);
}
void BM_MemcpyFrame640(benchmark::State& state) {
    Memcpy(state, 640, 480);
}
void BM_MemcpyFrame1280(benchmark::State& state) {
    Memcpy(state, 1280, 720);
}

} // namespace

BENCHMARK(BM_ScreenshotTake640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenshotTake1280)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame1280)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegFileEncode)->Unit(benchmark::kMillisecond);
// Each take is paired with the memcpy of the same frame size.
CORVANTA_BENCH_RATIO(BM_ScreenshotTake640, BM_MemcpyFrame640);
CORVANTA_BENCH_RATIO(BM_ScreenshotTake1280, BM_MemcpyFrame1280);
CORVANTA_BENCH_RATIO(BM_SnapshotFile, BM_JpegFileEncode);
