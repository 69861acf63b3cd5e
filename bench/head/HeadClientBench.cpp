// How long a head client takes to go while a peer that says nothing holds its notification pipe
// (the thread's stop must end the pipe read at once, not after the read's 2 s bound), against the
// same client going with no peer connected.
#include "bench/support/BenchRatio.h"
#include "head/TiltraxSvcSvrClient.h"
#include "platform/MessagePipe.h"
#include "platform/ServiceTable.h"
#include "platform/Threads.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// The service's end: running in the service table, answering every request with "result=ok".
class OkService {
public:
    OkService() {
        m_registration.Register(kHeadServiceName, SERVICE_RUNNING);
        OpenHeadChannel(m_channel, kHeadMainChannelBase, true);
        m_thread = std::thread([this] {
            static const char kReply[] = "result=ok";
            while (!m_stop) {
                if (m_channel.exec.Wait(100) != WAIT_OBJECT_0)
                    continue;
                std::memcpy(m_channel.block->text, kReply, sizeof kReply);
                m_channel.done.Set();
            }
        });
    }
    ~OkService() {
        m_stop = true;
        m_thread.join();
    }

private:
    platform::CServiceRegistration m_registration;
    HeadChannel m_channel;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void Teardown(benchmark::State& state, bool silentPeer) {
    static OkService service;
    const std::string pipe = std::string(kHeadPipeBase) + "_bench," +
                             std::to_string(platform::CurrentProcessId()) + "," +
                             std::to_string(platform::CurrentThreadId());
    for (auto _ : state) {
        state.PauseTiming();
        auto client = std::make_unique<CTiltraxSvcSvrClient>();
        platform::CMessagePipe peer;
        if (!client->register_client("bench", false) ||
            (silentPeer && peer.Connect(pipe, 5000) != ERROR_SUCCESS)) {
            state.SkipWithError("no client");
            break;
        }
        state.ResumeTiming();
        client.reset();
    }
}

void BM_ClientGoesWithASilentPeer(benchmark::State& state) {
    Teardown(state, true);
}
void BM_ClientGoesWithoutPeer(benchmark::State& state) {
    Teardown(state, false);
}

} // namespace

BENCHMARK(BM_ClientGoesWithASilentPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_ClientGoesWithoutPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
CORVANTA_BENCH_RATIO(BM_ClientGoesWithASilentPeer, BM_ClientGoesWithoutPeer);
