// Named mutexes and events across processes against a pthread mutex and condition variable within
// one process, in the same run.
#include "bench/support/BenchRatio.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::CNamedEvent;
using platform::CNamedMapping;
using platform::CNamedMutex;

namespace {

constexpr int kOthers = 3; // with the measuring one, four contenders

// A flag in a named mapping that tells the helper processes to end.
class StopFlag {
public:
    StopFlag() { m_map.Create("bench-stop", sizeof(std::atomic<int>)); }
    std::atomic<int>& Flag() { return *static_cast<std::atomic<int>*>(m_map.Data()); }

private:
    CNamedMapping m_map;
};

// Runs body in count child processes; each ends when body returns.
template <class Body> std::vector<pid_t> Spawn(int count, Body body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            body();
            _exit(0);
        }
        children.push_back(pid);
    }
    return children;
}

void Reap(const std::vector<pid_t>& children) {
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
}

void BM_NamedMutexUncontended(benchmark::State& state) {
    CNamedMutex mutex;
    mutex.Create("bench-uncontended");
    for (auto _ : state) {
        mutex.Lock();
        mutex.Unlock();
    }
}

void BM_PthreadMutexUncontended(benchmark::State& state) {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
}

void BM_NamedMutexFourProcesses(benchmark::State& state) {
    CNamedMutex mutex;
    mutex.Create("bench-contended");
    StopFlag stop;
    stop.Flag() = 0;
    auto children = Spawn(kOthers, [&] {
        while (!stop.Flag().load(std::memory_order_relaxed)) {
            mutex.Lock();
            mutex.Unlock();
        }
    });
    for (auto _ : state) {
        mutex.Lock();
        mutex.Unlock();
    }
    stop.Flag() = 1;
    Reap(children);
}

void BM_PthreadMutexFourThreads(benchmark::State& state) {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
    for (int i = 0; i < kOthers; ++i)
        others.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                pthread_mutex_lock(&mutex);
                pthread_mutex_unlock(&mutex);
            }
        });
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    }
    stop = true;
    for (auto& t : others)
        t.join();
}

// One iteration: set an event another process waits on, and wait for its answer (two wake-ups).
void BM_NamedEventPingPong(benchmark::State& state) {
    CNamedEvent ping, pong;
    ping.Create("bench-ping", false, false);
    pong.Create("bench-pong", false, false);
    StopFlag stop;
    stop.Flag() = 0;
    auto children = Spawn(1, [&] {
        while (ping.Wait() == WAIT_OBJECT_0 && !stop.Flag().load())
            pong.Set();
    });
    for (auto _ : state) {
        ping.Set();
        pong.Wait();
    }
    stop.Flag() = 1;
    ping.Set();
    Reap(children);
}

void BM_CondvarPingPong(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0; // 1: the other thread's, 0: ours
    bool stop = false;
    std::thread other([&] {
        std::unique_lock guard(lock);
        while (true) {
            changed.wait(guard, [&] { return turn == 1 || stop; });
            if (stop)
                return;
            turn = 0;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock guard(lock);
        turn = 1;
        changed.notify_all();
        changed.wait(guard, [&] { return turn == 0; });
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    changed.notify_all();
    other.join();
}

} // namespace

BENCHMARK(BM_NamedMutexUncontended);
BENCHMARK(BM_PthreadMutexUncontended);
BENCHMARK(BM_NamedMutexFourProcesses)->UseRealTime();
BENCHMARK(BM_PthreadMutexFourThreads)->UseRealTime();
BENCHMARK(BM_NamedEventPingPong)->UseRealTime();
BENCHMARK(BM_CondvarPingPong)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_NamedMutexUncontended, BM_PthreadMutexUncontended);
CORVANTA_BENCH_RATIO(BM_NamedMutexFourProcesses, BM_PthreadMutexFourThreads);
CORVANTA_BENCH_RATIO(BM_NamedEventPingPong, BM_CondvarPingPong);
