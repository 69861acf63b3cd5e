// Named mutexes and events against what a program would otherwise use between processes, in the
// same run: a robust, process-shared pthread mutex (and condition variable) in shared memory.
#include "bench/support/BenchRatio.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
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

// The reference: a robust, process-shared mutex and condition variable in a shared anonymous page,
// which forked children see as their parent does.
struct SharedBlock {
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    std::atomic<int> stop{0};
    int turn = 0; // 1: the child's, 0: ours

    static SharedBlock* Make() {
        void* page =
            mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return nullptr;
        auto* block = new (page) SharedBlock;
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_init(&block->mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        pthread_condattr_t cattr;
        pthread_condattr_init(&cattr);
        pthread_condattr_setpshared(&cattr, PTHREAD_PROCESS_SHARED);
        pthread_cond_init(&block->changed, &cattr);
        pthread_condattr_destroy(&cattr);
        return block;
    }
    static void Free(SharedBlock* block) { munmap(block, sizeof(SharedBlock)); }
};

void BM_NamedMutexUncontended(benchmark::State& state) {
    CNamedMutex mutex;
    mutex.Create("bench-uncontended");
    for (auto _ : state) {
        mutex.Lock();
        mutex.Unlock();
    }
}

void BM_SharedMutexUncontended(benchmark::State& state) {
    SharedBlock* block = SharedBlock::Make();
    for (auto _ : state) {
        pthread_mutex_lock(&block->mutex);
        pthread_mutex_unlock(&block->mutex);
    }
    SharedBlock::Free(block);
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

void BM_SharedMutexFourProcesses(benchmark::State& state) {
    SharedBlock* block = SharedBlock::Make();
    auto children = Spawn(kOthers, [&] {
        while (!block->stop.load(std::memory_order_relaxed)) {
            pthread_mutex_lock(&block->mutex);
            pthread_mutex_unlock(&block->mutex);
        }
    });
    for (auto _ : state) {
        pthread_mutex_lock(&block->mutex);
        pthread_mutex_unlock(&block->mutex);
    }
    block->stop = 1;
    Reap(children);
    SharedBlock::Free(block);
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

// The same exchange through a shared condition variable: the child takes its turn and gives it back.
void BM_SharedCondvarPingPong(benchmark::State& state) {
    SharedBlock* block = SharedBlock::Make();
    auto children = Spawn(1, [&] {
        pthread_mutex_lock(&block->mutex);
        while (!block->stop.load()) {
            if (block->turn == 1) {
                block->turn = 0;
                pthread_cond_broadcast(&block->changed);
            }
            pthread_cond_wait(&block->changed, &block->mutex);
        }
        pthread_mutex_unlock(&block->mutex);
    });
    for (auto _ : state) {
        pthread_mutex_lock(&block->mutex);
        block->turn = 1;
        pthread_cond_broadcast(&block->changed);
        while (block->turn != 0)
            pthread_cond_wait(&block->changed, &block->mutex);
        pthread_mutex_unlock(&block->mutex);
    }
    pthread_mutex_lock(&block->mutex);
    block->stop = 1;
    pthread_cond_broadcast(&block->changed);
    pthread_mutex_unlock(&block->mutex);
    Reap(children);
    SharedBlock::Free(block);
}

} // namespace

BENCHMARK(BM_NamedMutexUncontended);
BENCHMARK(BM_SharedMutexUncontended);
BENCHMARK(BM_NamedMutexFourProcesses)->UseRealTime();
BENCHMARK(BM_SharedMutexFourProcesses)->UseRealTime();
BENCHMARK(BM_NamedEventPingPong)->UseRealTime();
BENCHMARK(BM_SharedCondvarPingPong)->UseRealTime();
CORVANTA_BENCH_RATIO(BM_NamedMutexUncontended, BM_SharedMutexUncontended);
CORVANTA_BENCH_RATIO(BM_NamedMutexFourProcesses, BM_SharedMutexFourProcesses);
CORVANTA_BENCH_RATIO(BM_NamedEventPingPong, BM_SharedCondvarPingPong);
