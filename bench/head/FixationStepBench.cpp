// One tracking step (FixationStep) against tiltrax-service in another process, with the subject in
// the middle (buffering on, buffering off, flush buffer) and with a move on every step (move_to as
// well), against as many bare requests over the head's channel in the same run: what the loop adds
// to the requests it must make. Reports p50 and p99 per step.
#include "bench/support/BenchRatio.h"
#include "head/HeadChannel.h"
#include "head/HeadEngine.h"
#include "head/TiltraxSvcSvrClient.h"
#include "head/TrackParameters.h"
#include "head/TrackingLoop.h"
#include "platform/DeviceInterface.h"
#include "platform/Process.h"
#include "platform/ServiceTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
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

std::string HelperPath(const std::string& name) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    dir.resize(dir.find_last_of('/') + 1);
    return dir + name;
}

// tiltrax-service with one head that moves at once, a client using it, the engine driving it.
struct Head {
    platform::CProcess service;
    CTiltraxSvcSvrClient client;
    std::shared_ptr<ScriptedTracker> tracker = std::make_shared<ScriptedTracker>();
    HeadChannel channel;
    bool ready = false;

    Head() {
        if (!service.Start({HelperPath("tiltrax-service"), "--heads", "1", "--speed", "0"})) {
            std::fprintf(stderr, "cannot start tiltrax-service: %s\n", service.ErrorText().c_str());
            return;
        }
        // The service registers itself a moment after it starts.
        const auto registered = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (GetHeadServiceState() != SERVICE_RUNNING && std::chrono::steady_clock::now() < registered)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!client.register_client("Lumivue: bench", false)) {
            std::fprintf(stderr, "tiltrax-service does not answer\n");
            return;
        }
        float pan = 0, tilt = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(client.get_device_handle() == 0 && client.get_position(pan, tilt)) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (client.get_device_handle() != 0 ||
            !OpenHeadChannel(channel, std::string(kHeadMainChannelBase) + "_0", false)) {
            std::fprintf(stderr, "the head is not in use\n");
            return;
        }
        platform::InstallDeviceInterfaces(tracker);
        VisionSetSoftwareMode(false);
        VisionSetDeviceHandle(VisionDeviceOpen());
        {
            CTrackParameters parameters;
            parameters->IMAGE_X_SIZE = 176;
            parameters->IMAGE_Y_SIZE = 144;
        }
        HeadEngineSetClient(&client);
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
    ~Head() {
        HeadEngineSetClient(nullptr);
        CloseHeadChannel(channel);
        service.RequestStop();
        if (service.Wait(5000) != WAIT_OBJECT_0)
            service.Terminate();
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
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!step()) {
            state.SkipWithError("request failed");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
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
        if (!HeadChannelTransact(TheHead().channel, request, reply))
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
