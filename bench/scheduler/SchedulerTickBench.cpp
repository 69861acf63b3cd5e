// One scheduler tick over 35 schedules (five of each feature, every kind of rule) whose starts lie
// 1, 10 and 50 years back, against the same tick written directly with the standard library in the
// same run: each start text read with sscanf, each rule answered with <chrono> calendar arithmetic,
// the same on/off decisions. The tick runs with a fixed clock and a post that is taken at once, as
// in steady operation; the allocations per tick are counted too (corvanta_alloccount).
#include "bench/support/BenchRatio.h"
#include "common/Clock.h"
#include "platform/MessageRecorder.h"
#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerThread.h"
#include "tests/support/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

// The schedules of the tick as a program without the scheduler would keep them.
struct PlainSchedule {
    std::string name;
    std::string start;
    int rule = 0; // the index / 7 of Schedule()
    bool enabled = true;
    int state = 0;
};

// Whether the plain schedule covers the moment: its start text read with sscanf, its rule with
// <chrono>, the interval 08:00 to 17:00.
bool PlainActive(const PlainSchedule& s, std::chrono::sys_days today, std::chrono::seconds timeOfDay) {
    using namespace std::chrono;
    int m = 0, d = 0, y = 0;
    if (std::sscanf(s.start.c_str(), "%d/%d/%d", &m, &d, &y) != 3)
        return false;
    const sys_days start = year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)};
    if (!s.enabled || today < start || timeOfDay < hours{8} || timeOfDay > hours{17})
        return false;
    const year_month_day date{today};
    switch (s.rule) {
    case 0:
        return (today - start).count() % 3 == 0;
    case 1: {
        const weekday w{today};
        return w == Monday || w == Wednesday || w == Friday;
    }
    case 2:
        return date.day() == day{10};
    case 3:
        return today == sys_days{date.year() / date.month() / Monday[2]};
    default:
        return date.month() == June && date.day() == day{10};
    }
}

// The decisions of CheckSchedules over the plain schedules; a post is always taken.
void PlainTick(std::vector<PlainSchedule>& list, const IClock& clock) {
    using namespace std::chrono;
    const LocalTime now = clock.NowLocal();
    const sys_days today =
        year{now.year} / month{static_cast<unsigned>(now.month)} / day{static_cast<unsigned>(now.day)};
    const seconds timeOfDay = hours{now.hour} + minutes{now.minute} + seconds{now.second};
    bool active[64] = {};
    for (std::size_t i = 0; i < list.size(); ++i)
        active[i] = PlainActive(list[i], today, timeOfDay);
    for (std::size_t i = 0; i < list.size(); ++i) {
        PlainSchedule& s = list[i];
        const int transition =
            active[i] ? ((s.state & CSchedule::kActive) ? 1 : 5) : ((s.state & CSchedule::kInactive) ? 2 : 6);
        if (!(transition & CSchedule::kChanged))
            continue;
        bool anyEnabled = false, otherActive = false;
        for (std::size_t j = 0; j < list.size(); ++j) {
            if (list[j].name != s.name)
                continue;
            anyEnabled = anyEnabled || list[j].enabled;
            otherActive = otherActive || (j != i && active[j]);
        }
        if ((transition & CSchedule::kActive) || !anyEnabled || !otherActive)
            s.state = transition;
    }
}

void RunTicks(benchmark::State& state, bool plain) {
    CSimulatedClock clock(kNow);
    InstallClock(&clock);
    platform::CMessageRecorder posts;
    {
        CScheduler scheduler;
        CSchedulerThread& thread = *scheduler.GetThread();
        thread.PostPause();
        thread.WaitForState(CThread::STATE_PAUSED, -1);
        std::vector<PlainSchedule> plainList;
        for (int i = 0; i < 35; ++i) {
            CSchedule* s = scheduler.AddSchedule(Schedule(i, static_cast<int>(state.range(0))));
            plainList.push_back({s->GetName(), s->GetStartDate(), i / 7});
        }
        // Both must give the same answers, or the comparison means nothing.
        using namespace std::chrono;
        const sys_days today = year{2009} / June / day{10};
        for (int i = 0; i < 35; ++i) {
            if ((scheduler.GetAt(i)->IsInScheduleAt(kNow) != FALSE) !=
                PlainActive(plainList[static_cast<std::size_t>(i)], today, hours{12} + minutes{30})) {
                state.SkipWithError("the plain tick answers differently");
                break;
            }
        }
        // Both report every state once.
        thread.CheckSchedules();
        PlainTick(plainList, clock);
        const std::uint64_t before = corvanta::test::ProcessAllocations();
        for (auto _ : state) {
            if (plain)
                PlainTick(plainList, clock);
            else
                thread.CheckSchedules();
            benchmark::ClobberMemory();
        }
        state.counters["allocs"] =
            benchmark::Counter(static_cast<double>(corvanta::test::ProcessAllocations() - before),
                               benchmark::Counter::kAvgIterations);
    }
    InstallClock(nullptr);
}

void BM_Tick(benchmark::State& state) {
    RunTicks(state, false);
}

void BM_PlainTick(benchmark::State& state) {
    RunTicks(state, true);
}

} // namespace

BENCHMARK(BM_Tick)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainTick)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_Tick, BM_PlainTick);
