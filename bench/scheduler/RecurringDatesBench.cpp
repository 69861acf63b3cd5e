// The time test of a daily schedule (asked twice a second per schedule) for starts 1, 10 and 50
// years back, against a closed-form computation of the same answer in the same run. The full
// generation up to the tested day, which grows with the years, against the same list made by a
// plain loop over <chrono> days.
#include "bench/support/BenchRatio.h"
#include "scheduler/FPSRecurringDates.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const COleDateTime kMoment(2009, 6, 10, 12, 30, 0);

std::unique_ptr<CFPSRecurringDates> DailyPattern(int yearsBack) {
    auto p = std::make_unique<CFPSRecurringDates>();
    const COleDateTime start(2009 - yearsBack, 3, 2, 0, 0, 0);
    p->SetStartDate(start.FormatInvariant("%m/%d/%Y"));
    p->SetEveryNDays(3);
    p->AddInterval(COleDateTime(1899, 12, 30, 8, 0, 0), COleDateTime(1899, 12, 30, 17, 0, 0));
    return p;
}

void BM_IsDateTimeInPattern(benchmark::State& state) {
    const auto p = DailyPattern(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(p->IsDateTimeInPattern(kMoment));
}

// The same answer in closed form: the start text read by the same date parser (which looks up
// the user's date order in the registry, as every reading of a stored date does), then the days
// since the start a multiple of 3 and the time of day inside 08:00 to 17:00.
void BM_ClosedFormDay(benchmark::State& state) {
    const auto p = DailyPattern(static_cast<int>(state.range(0)));
    const std::string text = p->GetStartDate();
    for (auto _ : state) {
        COleDateTime start;
        start.ParseDateTime(text.c_str());
        const DATE moment = static_cast<DATE>(kMoment);
        benchmark::DoNotOptimize(moment);
        const double day = std::floor(moment);
        const long long days = static_cast<long long>(day - std::floor(static_cast<DATE>(start)));
        const double time = moment - day;
        benchmark::DoNotOptimize(days >= 0 && days % 3 == 0 && time >= 8.0 / 24 && time <= 17.0 / 24);
    }
}

void BM_GenerateDatesUntil(benchmark::State& state) {
    const auto p = DailyPattern(static_cast<int>(state.range(0)));
    const COleDateTime day(2009, 6, 10, 0, 0, 0);
    for (auto _ : state) {
        CFPSRecurringDates::DateList list;
        p->GenerateDatesUntil(list, day);
        benchmark::DoNotOptimize(CFPSRecurringDates::IsDateInList(list, day));
    }
}

// The same list as a program would make it without the pattern: the start text read with sscanf,
// then every third day up to the tested day appended as a date value.
void BM_PlainDatesUntil(benchmark::State& state) {
    using namespace std::chrono;
    const auto p = DailyPattern(static_cast<int>(state.range(0)));
    const std::string text = p->GetStartDate();
    const COleDateTime day(2009, 6, 10, 0, 0, 0);
    const sys_days last = year{2009} / June / std::chrono::day{10};
    const sys_days epoch = year{1899} / December / std::chrono::day{30};
    for (auto _ : state) {
        int m = 0, d = 0, y = 0;
        std::sscanf(text.c_str(), "%d/%d/%d", &m, &d, &y);
        const sys_days start =
            year{y} / month{static_cast<unsigned>(m)} / std::chrono::day{static_cast<unsigned>(d)};
        CFPSRecurringDates::DateList list;
        for (sys_days at = start; at <= last; at += days{3})
            list.push_back(COleDateTime(static_cast<DATE>((at - epoch).count())));
        benchmark::DoNotOptimize(CFPSRecurringDates::IsDateInList(list, day));
    }
}

} // namespace

BENCHMARK(BM_IsDateTimeInPattern)->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_ClosedFormDay)->Arg(1)->Arg(10)->Arg(50);
BENCHMARK(BM_GenerateDatesUntil)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDatesUntil)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_IsDateTimeInPattern, BM_ClosedFormDay);
CORVANTA_BENCH_RATIO(BM_GenerateDatesUntil, BM_PlainDatesUntil);
