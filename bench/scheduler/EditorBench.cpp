// The schedule editor's costs on the GUI thread, each against its reference in the same run:
//   - the schedule page's 500 ms tick (controls into the working copy, the covered days again,
//     their texts for the calendar) for a daily schedule that starts 50 years back and ends after
//     10000 occurrences, against the generation of those days alone;
//   - the summaries of the seven schedule buttons over 35 schedules while the scheduler thread
//     ticks without pause (each summary waits for the tick's lock), against the same summaries
//     with the thread idle.
#include "bench/support/BenchRatio.h"
#include "common/Clock.h"
#include "scheduler/PrPgDateRecurBasic.h"
#include "scheduler/PrShtDateRecur.h"
#include "scheduler/ScheduleButtonST.h"
#include "scheduler/Scheduler.h"
#include "scheduler/SchedulerThread.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

const CSimulatedClock& Clock() {
    static const CSimulatedClock clock(COleDateTime(2009, 6, 10, 12, 30, 0));
    return clock;
}

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_scheduler_editor";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static QApplication app(argc, argv);
    }
}

std::unique_ptr<CSchedule> LongDailySchedule() {
    auto s = std::make_unique<CSchedule>();
    s->SetName("SCHEDULE_MOTION_DETECTION");
    s->SetStartDate("03/02/1959");
    s->SetEndAfter();
    s->SetOccurrences(10000);
    s->AddInterval(COleDateTime(1899, 12, 30, 8, 0, 0), COleDateTime(1899, 12, 30, 17, 0, 0));
    s->SetEnabled(1);
    return s;
}

void BM_SchedulePageTick(benchmark::State& state) {
    EnsureApplication();
    InstallClock(&Clock());
    {
        const auto schedule = LongDailySchedule();
        CPrShtDateRecur sheet("Specify when Motion Detection is ON");
        auto* page = new CPrPgDateRecurBasic;
        page->SetSchedule(schedule.get(), FALSE);
        sheet.AddPage(page);
        sheet.show();
        for (auto _ : state)
            page->OnTimer(CPrPgDateRecurBasic::kTimerId);
        state.counters["days"] = static_cast<double>(page->GetPreview().size());
        sheet.PressCancel();
    }
    InstallClock(nullptr);
}

void BM_GenerateDatesInRange(benchmark::State& state) {
    InstallClock(&Clock());
    const auto schedule = LongDailySchedule();
    for (auto _ : state) {
        CFPSRecurringDates::DateList list;
        schedule->GenerateDatesInRange(list);
        benchmark::DoNotOptimize(list.data());
    }
    InstallClock(nullptr);
}

std::unique_ptr<CScheduler> ThirtyFiveSchedules() {
    auto scheduler = std::make_unique<CScheduler>();
    scheduler->GetThread()->PostPause();
    scheduler->GetThread()->WaitForState(CThread::STATE_PAUSED, 200);
    for (int i = 0; i < 35; ++i) {
        auto s = std::make_unique<CSchedule>();
        s->SetName(kScheduleFeatures[i % 7].name);
        s->SetStartDate(COleDateTime(2009 - i, 3, 2, 0, 0, 0).FormatInvariant("%m/%d/%Y"));
        s->AddInterval(COleDateTime(1899, 12, 30, 8, 0, 0), COleDateTime(1899, 12, 30, 17, 0, 0));
        s->SetEveryNDays(1 + i % 3);
        s->SetEnabled(i % 2);
        scheduler->AddSchedule(std::move(s));
    }
    return scheduler;
}

void SevenSummaries(const CScheduler& scheduler) {
    for (const ScheduleFeature& feature : kScheduleFeatures)
        benchmark::DoNotOptimize(CScheduleButtonST::SummaryOf(scheduler, feature.name).icon);
}

void BM_SummariesIdleScheduler(benchmark::State& state) {
    InstallClock(&Clock());
    {
        const auto scheduler = ThirtyFiveSchedules();
        for (auto _ : state)
            SevenSummaries(*scheduler);
    }
    InstallClock(nullptr);
}

void BM_SummariesDuringTicks(benchmark::State& state) {
    InstallClock(&Clock());
    {
        const auto scheduler = ThirtyFiveSchedules();
        std::atomic<bool> stop{false};
        // Ticks back to back; the posts go to no window and are refused at once.
        std::thread ticker([&] {
            while (!stop.load())
                scheduler->GetThread()->CheckSchedules();
        });
        for (auto _ : state)
            SevenSummaries(*scheduler);
        stop = true;
        ticker.join();
    }
    InstallClock(nullptr);
}

} // namespace

BENCHMARK(BM_SchedulePageTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateDatesInRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummariesIdleScheduler)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SummariesDuringTicks)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_SchedulePageTick, BM_GenerateDatesInRange);
CORVANTA_BENCH_RATIO(BM_SummariesDuringTicks, BM_SummariesIdleScheduler);
