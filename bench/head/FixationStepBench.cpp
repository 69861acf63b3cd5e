// One tracking step (FixationStep) against tiltrax-service in another process, with the subject in
// the middle (buffering on, buffering off, flush buffer) and with a move on every step (move_to as
// well), against as many bare requests over the head's channel in the same run: what the loop adds
// to the requests it must make. Reports p50 and p99 per step.
#include "bench/head/HeadServiceSession.h"
#include "bench/support/BenchLatency.h"
#include "bench/support/BenchRatio.h"
#include "head/HeadChannel.h"
#include "head/HeadEngine.h"
#include "head/TrackParameters.h"
#include "head/TrackingLoop.h"
#include "platform/DeviceInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A tracker that reports the subject at a centre the bench sets, with a new result each time.
class ScriptedTracker : public platform::IDeviceInterfaces {
public:
    TrackPoint centre{88, 72};
    std::int32_t updateTime = 1;

    platform::DeviceLookup FindInterface(const std::string&, int, std::string& path) override {
        path = "/devices/vision0";
        return platform::DeviceLookup::Found;
    }
    platform::DeviceHandle Open(const std::string&) override { return 77; }
    bool IoControl(platform::DeviceHandle, DWORD code, const void* in, DWORD inBytes, void* out,
                   DWORD outBytes, DWORD& returned) override {
        std::memcpy(out, in, std::min(inBytes, outBytes));
        returned = outBytes;
        if (code == kVisionCommandControl && inBytes == sizeof(TrackCommandBlock)) {
            auto* reply = static_cast<TrackCommandBlock*>(out);
            if (reply->command == TRACK) {
                reply->result = 3;
                reply->centreX = centre.x;
                reply->centreY = centre.y;
                reply->updateTime = ++updateTime;
            }
        }
        return true;
    }
    void Close(platform::DeviceHandle) override {}
};

// The service's head with the engine driving it and the scripted tracker in place of the vision
// device.
struct Head {
    CHeadServiceSession session;
    std::shared_ptr<ScriptedTracker> tracker = std::make_shared<ScriptedTracker>();
    bool ready = false;

    Head() {
        if (!session.connected)
            return;
        platform::InstallDeviceInterfaces(tracker);
        VisionSetSoftwareMode(false);
        VisionSetDeviceHandle(VisionDeviceOpen());
        {
            CTrackParameters parameters;
            parameters->IMAGE_X_SIZE = 176;
            parameters->IMAGE_Y_SIZE = 144;
        }
        HeadEngineSetClient(&session.client);
        HeadEngineInit("all");
        HeadEngineChange([](HeadEngineState& s) {
            for (int i = 0; i < 4; ++i) {
                s.minimum[i] = -80;
                s.maximum[i] = 80;
            }
            s.tolerance = 0;
        });
        HeadEngineReset();
        ready = true;
    }
};

Head& TheHead() {
    static Head head;
    return head;
}

template <class Step> void Measure(benchmark::State& state, Step step) {
    if (!TheHead().ready) {
        state.SkipWithError("no head service");
        return;
    }
    corvanta::bench::MeasureLatency(state, step);
}

void BM_FixationStepCentred(benchmark::State& state) {
    Measure(state, [] {
        TheHead().tracker->centre = {88, 72};
        return FixationStep(1, nullptr) == 1;
    });
}

// The subject 40 px to one side, then the other: every step moves the head.
void BM_FixationStepMoving(benchmark::State& state) {
    int side = 1;
    Measure(state, [&] {
        side = -side;
        TheHead().tracker->centre = {88 + 40 * side, 72};
        return FixationStep(1, nullptr) == 1;
    });
}

bool BareRequests(int count) {
    static const std::string request = FormatHeadServiceRequest("buffering on", "");
    std::string reply;
    for (int i = 0; i < count; ++i)
        if (!HeadChannelTransact(TheHead().session.channel, request, reply))
            return false;
    return true;
}

void BM_ThreeBareRequests(benchmark::State& state) {
    Measure(state, [] { return BareRequests(3); });
}

void BM_FourBareRequests(benchmark::State& state) {
    Measure(state, [] { return BareRequests(4); });
}

} // namespace

BENCHMARK(BM_FixationStepCentred)->UseRealTime();
BENCHMARK(BM_ThreeBareRequests)->UseRealTime();
BENCHMARK(BM_FixationStepMoving)->UseRealTime();
BENCHMARK(BM_FourBareRequests)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_FixationStepCentred, BM_ThreeBareRequests);
CORVANTA_BENCH_RATIO(BM_FixationStepMoving, BM_FourBareRequests);
