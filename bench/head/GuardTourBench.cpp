// One guard tour step against tiltrax-service in another process (the head's position read, the
// offset worked out, the move sent) against two bare requests over the head's channel in the same
// run; and the digital zoom's frame hook at 640 x 480 and 1280 x 720, factors 1 and 2, against a
// memcpy of the frame. Reports p50 and p99 per step.
#include "bench/head/HeadServiceSession.h"
#include "bench/support/BenchLatency.h"
#include "bench/support/BenchRatio.h"
#include "head/DigitalZoom.h"
#include "head/GuardTour.h"
#include "head/HeadChannel.h"
#include "head/HeadEngine.h"
#include "head/PresetTable.h"
#include "outside/capturio/ImageScale.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The frame and the head as the window gives them to the tour.
class CEngineView : public IGuardTourView {
public:
    void GetView(int& width, int& height, float& degreesX, float& degreesY) override {
        width = 320;
        height = 240;
        degreesX = 44.76f;
        degreesY = 38.6f;
    }
    void HeadPositionPixels(int& x, int& y) override {
        int leftPan = 0, leftTilt = 0, rightPan = 0, rightTilt = 0, headPan = 0;
        HeadGetPosition(leftPan, leftTilt, rightPan, rightTilt, headPan);
        x = HeadUnitsToPixels(HEAD_AXIS_RIGHT_PAN, rightPan);
        y = HeadUnitsToPixels(HEAD_AXIS_RIGHT_TILT, rightTilt);
    }
};

// The engine over the service's head: limits of +-200 units, the camera's degrees per image.
struct Head {
    CHeadServiceSession session;
    bool ready = false;

    Head() {
        if (!session.connected)
            return;
        HeadEngineSetClient(&session.client);
        HeadEngineInit("all");
        HeadEngineChange([](HeadEngineState& s) {
            for (int i = 0; i < 4; ++i) {
                s.minimum[i] = -200;
                s.maximum[i] = 200;
                s.degreesPerImage[i] = i % 2 ? 38.6f : 44.76f;
            }
        });
        PresetTable::Fill();
        ready = true;
    }
};

Head& TheHead() {
    static Head head;
    return head;
}

// Tour legs between (-70, 0) and (70, 0): every tick reads the position and most move.
void BM_GuardTourStep(benchmark::State& state) {
    if (!TheHead().ready) {
        state.SkipWithError("no head service");
        return;
    }
    CEngineView view;
    CGuardTour tour(view);
    tour.Parse("75:89");
    tour.SetSpeed("5");
    corvanta::bench::MeasureLatency(state, [&] {
        int dx = 0, dy = 0;
        if (tour.NextStep(dx, dy) == 0 && (dx != 0 || dy != 0))
            HeadMoveBy(0, dy, dx, dy, 0);
        return true;
    });
}

void BM_TwoBareRequests(benchmark::State& state) {
    if (!TheHead().ready) {
        state.SkipWithError("no head service");
        return;
    }
    static const std::string request = FormatHeadServiceRequest("buffering on", "");
    corvanta::bench::MeasureLatency(state, [] {
        std::string reply;
        return HeadChannelTransact(TheHead().session.channel, request, reply) &&
               HeadChannelTransact(TheHead().session.channel, request, reply);
    });
}

// The hook on a frame of that size at that factor.
void DigitalZoomHookOn(benchmark::State& state, int width, int height, float factor) {
    std::vector<BYTE> frame(static_cast<std::size_t>(width * height * 3), 0x40);
    DigitalZoomFactor = factor;
    DigitalZoomAllowed = 1;
    for (auto _ : state) {
        DigitalZoomHook(frame.data(), width, height, &CImageScale::ScaleData);
        benchmark::DoNotOptimize(frame.data());
    }
    DigitalZoomFactor = 1.0f;
}

void FrameMemcpy(benchmark::State& state, int width, int height) {
    std::vector<BYTE> frame(static_cast<std::size_t>(width * height * 3), 0x40), copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_ZoomHook640Factor1(benchmark::State& state) {
    DigitalZoomHookOn(state, 640, 480, 1.0f);
}
void BM_ZoomHook640Factor2(benchmark::State& state) {
    DigitalZoomHookOn(state, 640, 480, 2.0f);
}
void BM_Memcpy640(benchmark::State& state) {
    FrameMemcpy(state, 640, 480);
}
void BM_ZoomHook1280Factor1(benchmark::State& state) {
    DigitalZoomHookOn(state, 1280, 720, 1.0f);
}
void BM_ZoomHook1280Factor2(benchmark::State& state) {
    DigitalZoomHookOn(state, 1280, 720, 2.0f);
}
void BM_Memcpy1280(benchmark::State& state) {
    FrameMemcpy(state, 1280, 720);
}

} // namespace

BENCHMARK(BM_GuardTourStep)->UseRealTime();
BENCHMARK(BM_TwoBareRequests)->UseRealTime();
BENCHMARK(BM_ZoomHook640Factor1);
BENCHMARK(BM_ZoomHook640Factor2);
BENCHMARK(BM_Memcpy640);
BENCHMARK(BM_ZoomHook1280Factor1);
BENCHMARK(BM_ZoomHook1280Factor2);
BENCHMARK(BM_Memcpy1280);
CORVANTA_BENCH_RATIO(BM_GuardTourStep, BM_TwoBareRequests);
CORVANTA_BENCH_RATIO(BM_ZoomHook640Factor1, BM_Memcpy640);
CORVANTA_BENCH_RATIO(BM_ZoomHook640Factor2, BM_Memcpy640);
CORVANTA_BENCH_RATIO(BM_ZoomHook1280Factor1, BM_Memcpy1280);
CORVANTA_BENCH_RATIO(BM_ZoomHook1280Factor2, BM_Memcpy1280);
