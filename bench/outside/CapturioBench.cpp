// The synthetic camera's frame delivery with a callback attached (unpaced, so the figure is what
// the capture thread can sustain), and the cost of a grab, each against a bare copy of one frame.
#include "bench/support/BenchRatio.h"
#include "outside/capturio/Capvid.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The frame count is shared by the capture thread, which raises it in the callback, and the
// benchmark thread, which waits on it. The mutex guards the count and the condition variable wakes
// the waiter.
std::mutex g_lock;
std::condition_variable g_frame;
long g_frames = 0;

// Counts each delivered frame and ignores its pixels, so the timed cost is the delivery and the
// wake-up alone.
class CCounter : public CCapvid::IFrameCallback {
public:
    void OnFrame(BYTE*, int, int) override {
        std::lock_guard lock(g_lock);
        ++g_frames;
        g_frame.notify_all();
    }
};
CCounter g_counter;

// Takes the count at entry as the baseline and returns once any later frame has arrived. It has no
// time bound: it returns only when a frame comes.
void WaitFrame() {
    std::unique_lock lock(g_lock);
    long target = g_frames + 1;
    g_frame.wait(lock, [&] { return g_frames >= target; });
}

// Picks the device whose path is "synthetic:0" (the last match if several). The callback is
// registered before the preview opens, so the first frames are counted. Returns false if there is
// no such device or any step fails.
bool Open(CCapvid& capvid, int width, int height, double fps) {
    capvid.GetDeviceInfo();
    int index = -1;
    for (int i = 0; i < capvid.GetVideoDeviceCount(); ++i)
        if (std::string(capvid.GetVideoDevicePath(i)) == "synthetic:0")
            index = i;
    if (index < 0 || capvid.InitVideo(index) < 0)
        return false;
    VIDEORECT rect{width, height, 0, 0, width, height, 0, 0};
    CAPPARAM param;
    capvid.SetFrameRate(fps);
    capvid.RegisterCallBack(&g_counter);
    return capvid.BuildPreview(&rect, &param) && capvid.OpenPreview();
}

// At 1000 fps delivery is effectively unpaced. The first wait, outside the timed loop, lets the
// stream start; after that each iteration is one delivered frame.
void SyntheticFrames(benchmark::State& state, int width, int height) {
    CCapvid capvid;
    if (!Open(capvid, width, height, 1000.0)) {
        state.SkipWithError("cannot open the synthetic camera");
        return;
    }
    WaitFrame();
    for (auto _ : state)
        WaitFrame();
    state.SetItemsProcessed(state.iterations());
    capvid.RegisterCallBack(nullptr);
}

void GetCurrentImage(benchmark::State& state, int width, int height) {
    CCapvid capvid;
    if (!Open(capvid, width, height, 30.0)) {
        state.SkipWithError("cannot open the synthetic camera");
        return;
    }
    // The callback runs before its frame is published; by the next one's, it is.
    WaitFrame();
    WaitFrame();
    // The buffer holds one frame plus 40 bytes, and the grab must fill it exactly: at 640 x 480
    // that is 921,600 + 40 = 921,640 bytes.
    std::vector<BYTE> buffer(40 + static_cast<std::size_t>(width) * height * 3);
    if (capvid.GetCurrentImage(buffer.data(), static_cast<DWORD>(buffer.size())) != buffer.size()) {
        state.SkipWithError("the grab did not give a whole frame of the size asked");
        capvid.RegisterCallBack(nullptr);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(capvid.GetCurrentImage(buffer.data(), static_cast<DWORD>(buffer.size())));
    capvid.RegisterCallBack(nullptr);
}

// Counts one item per copied frame, the same unit as the delivery benchmarks, so their rates
// compare directly.
void MemcpyFrame(benchmark::State& state, int width, int height) {
    std::vector<BYTE> from(static_cast<std::size_t>(width) * height * 3, 1);
    std::vector<BYTE> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SyntheticFrame640(benchmark::State& state) {
    SyntheticFrames(state, 640, 480);
}
void BM_SyntheticFrame1280(benchmark::State& state) {
    SyntheticFrames(state, 1280, 720);
}
void BM_GetCurrentImage640(benchmark::State& state) {
    GetCurrentImage(state, 640, 480);
}
void BM_GetCurrentImage1280(benchmark::State& state) {
    GetCurrentImage(state, 1280, 720);
}
void BM_MemcpyFrame640(benchmark::State& state) {
    MemcpyFrame(state, 640, 480);
}
void BM_MemcpyFrame1280(benchmark::State& state) {
    MemcpyFrame(state, 1280, 720);
}

} // namespace

// Real time, because the benchmark thread mostly sleeps while the capture thread works, so CPU
// time would understate the cost.
BENCHMARK(BM_SyntheticFrame640)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SyntheticFrame1280)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetCurrentImage640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetCurrentImage1280)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrame1280)->Unit(benchmark::kMicrosecond);
// Each subject is set against a copy of a frame of the same size.
CORVANTA_BENCH_RATIO(BM_SyntheticFrame640, BM_MemcpyFrame640);
CORVANTA_BENCH_RATIO(BM_SyntheticFrame1280, BM_MemcpyFrame1280);
CORVANTA_BENCH_RATIO(BM_GetCurrentImage640, BM_MemcpyFrame640);
CORVANTA_BENCH_RATIO(BM_GetCurrentImage1280, BM_MemcpyFrame1280);
