// The in-process tracker's frame pass (SoftTrackingFrame) per frame at three sizes, with overlays
// only, a colour subject found, a colour that is nowhere (the seed rings run to every edge and the
// hints are drawn) and motion mode (an analysis every frame, many moving blocks), against a plain
// pass that reads every byte of the same frame. Reports median and p99 in microseconds and the heap
// allocations per frame (corvanta_alloccount; must be 0).
#include "bench/support/BenchRatio.h"
#include "common/Clock.h"
#include "head/SoftTracker.h"
#include "head/TrackParameters.h"

#include <benchmark/benchmark.h>

#include "tests/support/AllocationCounter.h"
#include <algorithm>
#include <atomic>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum Mode { kOverlays = 0, kFound = 1, kLost = 2, kMotion = 3 };
const int kSizes[3][2] = {{176, 144}, {320, 240}, {640, 480}};

struct Frame {
    int width = 0, height = 0;
    std::vector<BYTE> bytes;
    void Set(int x, int y, BYTE b, BYTE g, BYTE r) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        BYTE* p = &bytes[(std::size_t(y) * width + x) * 3];
        p[0] = b, p[1] = g, p[2] = r;
    }
};

// Textured grey, as a camera sees a wall; with a subject disc, or with blocks for the motion mode.
Frame MakeFrame(int width, int height, Mode mode, int phase) {
    Frame f{width, height, std::vector<BYTE>(std::size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned h = (unsigned(x / 2) * 0x9E3779B1u) ^ (unsigned(y / 2) * 0x85EBCA77u);
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            BYTE grey = static_cast<BYTE>(60 + 20 * (h % 8));
            f.Set(x, y, grey, grey, grey);
        }
    if (mode == kFound) {
        int r = height / 8;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r)
                    f.Set(width / 2 + x, height / 2 + y, 145, 103, 44);
    }
    if (mode == kMotion) {
        // Blocks of 4 x 4 grid cells that come and go: a component each, every analysis.
        int cell = std::max(width / 50, height / 40) + 1, side = 4 * cell;
        for (int by = 0; by + side < height; by += side + 2 * cell)
            for (int bx = 0; bx + side < width; bx += side + 2 * cell)
                if (((bx / side + by / side + phase) & 1) == 0)
                    for (int y = by; y < by + side; ++y)
                        for (int x = bx; x < bx + side; ++x)
                            f.Set(x, y, 40, 40, 200);
    }
    return f;
}

void Send(TrackCommandBlock block, const char* text = nullptr) {
    int bytes = 0;
    SoftTrackingCommand(&block, sizeof block, &bytes, text);
}

TrackCommandBlock Request(int code, int id, int camera) {
    TrackCommandBlock b;
    b.command = code;
    b.objectId = id;
    b.camera = camera;
    return b;
}

// Leaves exactly what the mode needs in the tracker.
void Setup(Mode mode, int width, int height) {
    const int right = 10;
    for (int id = 1; id <= 3; ++id) {
        Send(Request(STOP_TRACK, id, right));
        Send(Request(CLEAR_OVERLAY_RECT, id, 0));
        Send(Request(CLEAR_OVERLAY_TEXT, id, 0));
        Send(Request(CLEAR_REC_SIGN, id, 0));
    }
    TrackDefaultsByName("all");
    {
        CTrackParameters p;
        p->IMAGE_X_SIZE = width;
        p->IMAGE_Y_SIZE = height;
    }
    TrackCommandBlock b = Request(INIT_TRACK, 1, right);
    b.centreX = width / 2;
    b.centreY = height / 2;
    switch (mode) {
    case kOverlays: {
        TrackCommandBlock rect = Request(DRAW_OVERLAY_RECT, 1, 0);
        rect.x1 = rect.y1 = 10;
        rect.x2 = width / 2;
        rect.y2 = height / 2;
        rect.colour = 5;
        Send(rect);
        TrackCommandBlock text = Request(DRAW_OVERLAY_TEXT, 1, 0);
        text.x1 = text.y1 = 5;
        text.x2 = text.y2 = 6;
        text.colour = 15;
        Send(text, "CLICK ON SUBJECT TO RESUME");
        Send(Request(DRAW_REC_SIGN, 1, 0));
        return;
    }
    case kFound:
        b.colour = 0;
        break;
    case kLost:
        b.colour = b.initialColour = 120 | (80 << 16) | (80 << 24);
        b.radius = b.initialRadius = 1 | (1 << 16) | (1 << 24);
        break;
    case kMotion:
        b.colour = -3;
        break;
    }
    Send(b);
}

template <class Pass> void Measure(benchmark::State& state, Pass pass) {
    const auto size = kSizes[state.range(0)];
    const Mode mode = static_cast<Mode>(state.range(1));
    CSimulatedClock clock(COleDateTime(2009, 3, 5, 12, 0, 1)); // an odd second: the REC sign shows
    InstallClock(&clock);
    Setup(mode, size[0], size[1]);
    Frame frames[2] = {MakeFrame(size[0], size[1], mode, 0), MakeFrame(size[0], size[1], mode, 1)};
    std::vector<BYTE> work(frames[0].bytes.size());
    // Motion needs more than 30 ms between analyses and a settled detector (one second).
    for (int i = 0; i < 40; ++i) {
        clock.Advance(mode == kMotion ? 40 : 0);
        std::memcpy(work.data(), frames[0].bytes.data(), work.size());
        SoftTrackingFrame(work.data(), 0, size[0], size[1]);
    }
    std::vector<double> micros;
    micros.reserve(1 << 16);
    long allocations = 0, n = 0;
    for (auto _ : state) {
        if (mode == kMotion)
            clock.Advance(40);
        std::memcpy(work.data(), frames[n & 1].bytes.data(), work.size());
        long before = static_cast<long>(corvanta::test::ProcessAllocations());
        auto start = std::chrono::steady_clock::now();
        pass(work.data(), size[0], size[1]);
        auto took = std::chrono::steady_clock::now() - start;
        allocations += static_cast<long>(corvanta::test::ProcessAllocations()) - before;
        double us = std::chrono::duration<double, std::micro>(took).count();
        state.SetIterationTime(us / 1e6);
        if (micros.size() < micros.capacity())
            micros.push_back(us);
        ++n;
    }
    InstallClock(nullptr);
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[static_cast<std::size_t>(0.99 * double(micros.size() - 1))];
    state.counters["allocs_per_frame"] = n ? double(allocations) / double(n) : 0.0;
}

void BM_SoftTrackingFrame(benchmark::State& state) {
    Measure(state, [](BYTE* data, int width, int height) { SoftTrackingFrame(data, 0, width, height); });
}

// The reference: one pass that reads every byte of the frame.
void BM_ReadEveryByte(benchmark::State& state) {
    Measure(state, [](BYTE* data, int width, int height) {
        unsigned sum = 0;
        const std::size_t bytes = std::size_t(width) * height * 3;
        for (std::size_t i = 0; i < bytes; ++i)
            sum += data[i];
        benchmark::DoNotOptimize(sum);
    });
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int size = 0; size < 3; ++size)
        for (int mode = 0; mode < 4; ++mode)
            b->Args({size, mode});
    b->ArgNames({"size", "mode"});
    b->UseManualTime();
}

} // namespace

BENCHMARK(BM_SoftTrackingFrame)->Apply(Arguments);
BENCHMARK(BM_ReadEveryByte)->Apply(Arguments);
CORVANTA_BENCH_RATIO(BM_SoftTrackingFrame, BM_ReadEveryByte);
