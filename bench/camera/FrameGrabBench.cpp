// The camera's frame read (take the frame lock, take the capture's current picture, let the lock go)
// with a copy of its pixels, as a consumer that draws into its frame makes it, on the synthetic
// camera, against a bare memcpy of one frame of the same size in the same run.
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "camera/FrameAccess.h"
#include "camera/FrameSource.h"
#include "outside/capturio/Capvid.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Open brings up the synthetic capture at the requested size and waits for its first picture.
// GrabFrame then times, per iteration, taking the frame lock, taking the current frame, letting
// the lock go and copying the pixels out. MemcpyFrame times a plain copy of a buffer of the same
// width × height × 3 bytes. The ratio lines at the end pair each grab with the copy of the same
// size.
CORVANTA_BENCH_DRAWS_NOTHING("the capture library's frames in this process, no application and no window");

bool Open(CCapvid& capvid, int width, int height) {
    capvid.GetDeviceInfo();
    int index = -1;
    // If several devices carry the path "synthetic:0", the last one wins; if none does, index
    // stays -1 and Open fails.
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
    // The first frame, within 10 s.
    for (int i = 0; i < 1000 && capvid.GetCurrentImage(nullptr, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above polls up to 1000 times at 10 ms, so about 10 s, while
    // GetCurrentImage(nullptr, 0) returns zero. The same call then decides the result.
    return capvid.GetCurrentImage(nullptr, 0) != 0;
}

void GrabFrame(benchmark::State& state, int width, int height) {
    CCapvid capvid;
    if (!Open(capvid, width, height)) {
        state.SkipWithError("cannot open the synthetic camera");
        return;
    }
    CFrameAccess frame;
    std::vector<BYTE> copy;
    for (auto _ : state) {
        if (!frame.Lock()) {
            state.SkipWithError("frame lock not taken");
            break;
        }
        const CameraFrame taken = MakeCameraFrame(capvid.GetCurrentFrame());
        // The lock covers only the take; the copy of the pixels runs after it is let go, but still
        // inside the timed iteration.
        frame.Unlock();
        copy.assign(taken.Pixels(), taken.Pixels() + taken.Bytes());
        benchmark::DoNotOptimize(copy.data());
    }
    // Bytes are counted from the requested size, not from the frame taken. For 640 × 480 this is
    // 921600 bytes per iteration, equal to MemcpyFrame's buffer, so the two throughputs compare.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(width) * height * 3);
}

void MemcpyFrame(benchmark::State& state, int width, int height) {
    // Both vectors are written when they are built (from with 1, to with zeros), so their pages
    // are touched before the timed loop.
    std::vector<BYTE> from(static_cast<std::size_t>(width) * height * 3, 1);
    std::vector<BYTE> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Nothing reads to, so ClobberMemory keeps the copy from being dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}

void BM_CaptureAFrame640(benchmark::State& state) {
    GrabFrame(state, 640, 480);
}
void BM_CaptureAFrame1280(benchmark::State& state) {
    GrabFrame(state, 1280, 720);
}
void BM_MemcpyFrame640(benchmark::State& state) {
    MemcpyFrame(state, 640, 480);
}
void BM_MemcpyFrame1280(benchmark::State& state) {
    MemcpyFrame(state, 1280, 720);
}

} // namespace

BENCHMARK(BM_CaptureAFrame640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureAFrame1280)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame1280)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_CaptureAFrame640, BM_MemcpyFrame640);
CORVANTA_BENCH_RATIO(BM_CaptureAFrame1280, BM_MemcpyFrame1280);
