// One head service request and its reply over the channel (Free mutex, Exec and Done events, the
// shared block), by one client and by four contending for Free, against the same exchange made of a
// std::mutex and a condition variable within one process. Reports p50 and p99 per request.
#include "bench/support/BenchLatency.h"
#include "bench/support/BenchRatio.h"
#include "head/HeadChannel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kRequest = FormatHeadServiceRequest("move_to", "1.000000,2.000000");
const std::string kReply = "result=ok";

// The service's end: answers every request at once.
class EchoService {
public:
    EchoService() {
        OpenHeadChannel(m_channel, kHeadMainChannelBase, true);
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (m_channel.exec.Wait(100) != WAIT_OBJECT_0)
                    continue;
                std::memcpy(m_channel.block->text, kReply.c_str(), kReply.size() + 1);
                m_channel.done.Set();
            }
        });
    }
    ~EchoService() {
        m_stop = true;
        m_thread.join();
    }

private:
    HeadChannel m_channel;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The reference: a request slot guarded by a mutex, handed to a server thread and back by a
// condition variable.
class CondvarService {
public:
    CondvarService() {
        m_thread = std::thread([this] {
            std::unique_lock guard(m_lock);
            while (true) {
                m_changed.wait(guard, [this] { return m_pending || m_stop; });
                if (m_stop)
                    return;
                m_text = kReply;
                m_pending = false;
                m_answered = true;
                m_changed.notify_all();
            }
        });
    }
    ~CondvarService() {
        {
            std::lock_guard guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    std::string Transact(const std::string& request) {
        std::lock_guard owner(m_free);
        std::unique_lock guard(m_lock);
        m_text = request;
        m_answered = false;
        m_pending = true;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_answered; });
        return m_text;
    }

private:
    std::mutex m_free, m_lock;
    std::condition_variable m_changed;
    std::string m_text;
    bool m_pending = false, m_answered = false, m_stop = false;
    std::thread m_thread;
};

void BM_HeadChannelRoundTrip(benchmark::State& state) {
    static EchoService service;
    HeadChannel channel;
    if (!OpenHeadChannel(channel, kHeadMainChannelBase, false)) {
        state.SkipWithError("no channel");
        return;
    }
    std::string reply;
    corvanta::bench::MeasureLatency(
        state, [&] { return HeadChannelTransact(channel, kRequest, reply) && reply == kReply; }, "no reply");
}

void BM_CondvarRoundTrip(benchmark::State& state) {
    static CondvarService service;
    corvanta::bench::MeasureLatency(state, [&] { return service.Transact(kRequest) == kReply; }, "no reply");
}

} // namespace

BENCHMARK(BM_HeadChannelRoundTrip)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_CondvarRoundTrip)->Threads(1)->Threads(4)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_HeadChannelRoundTrip, BM_CondvarRoundTrip);
