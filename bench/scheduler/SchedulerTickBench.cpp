// One scheduler tick over 35 schedules (five of each feature, every kind of rule) whose starts lie
// 1, 10 and 50 years back, against a tick over an empty list in the same run. The tick runs with
// a fixed clock and a post that is taken at once, as in steady operation (nothing to post); the
// allocations per tick are counted too.
#include "bench/support/BenchRatio.h"
#include "common/Clock.h"
#include "platform/MessageRecorder.h"
#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

const COleDateTime kNow(2009, 6, 10, 12, 30, 0);

std::unique_ptr<CSchedule> Schedule(int index, int yearsBack) {
    auto s = std::make_unique<CSchedule>();
    const ScheduleFeature& feature = kScheduleFeatures[index % 7];
    s->SetName(feature.name);
    s->SetWindow(1);
    s->SetMessage(feature.message);
    s->SetStartDate(COleDateTime(2009 - yearsBack, 3, 2, 0, 0, 0).FormatInvariant("%m/%d/%Y"));
    s->AddInterval(COleDateTime(1899, 12, 30, 8, 0, 0), COleDateTime(1899, 12, 30, 17, 0, 0));
    switch (index / 7) {
    case 0:
        s->SetEveryNDays(3);
        break;
    case 1:
        s->SetWeekly();
        s->SetMonday(1);
        s->SetWednesday(1);
        s->SetFriday(1);
        break;
    case 2:
        s->SetMonthly();
        s->SetMonthlyDay(10);
        break;
    case 3:
        s->SetMonthly();
        s->SetMonthlyNthKind();
        s->SetMonthlyOrdinal(1);
        s->SetMonthlyDayKind(4);
        break;
    default:
        s->SetYearly();
        s->SetYearlyMonth(6);
        s->SetYearlyDay(10);
        break;
    }
    s->SetEnabled(1);
    return s;
}

void RunTicks(benchmark::State& state, int count) {
    CSimulatedClock clock(kNow);
    InstallClock(&clock);
    platform::CMessageRecorder posts;
    {
        CScheduler scheduler;
        CSchedulerThread& thread = *scheduler.GetThread();
        thread.PostPause();
        thread.WaitForState(CThread::STATE_PAUSED, -1);
        for (int i = 0; i < count; ++i)
            scheduler.AddSchedule(Schedule(i, static_cast<int>(state.range(0))));
        thread.CheckSchedules(); // reports every state once
        const std::uint64_t before = g_allocations.load();
        for (auto _ : state)
            benchmark::DoNotOptimize(thread.CheckSchedules());
        state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before),
                                                      benchmark::Counter::kAvgIterations);
    }
    InstallClock(nullptr);
}

void BM_Tick(benchmark::State& state) {
    RunTicks(state, 35);
}

void BM_EmptyTick(benchmark::State& state) {
    RunTicks(state, 0);
}

} // namespace

BENCHMARK(BM_Tick)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyTick)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_Tick, BM_EmptyTick);
