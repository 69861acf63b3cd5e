// Reading the relative date phrases that users type ("TODAY+5", "2ND TUESDAY IN NOVEMBER", "3 DAYS
// AFTER CHRISTMAS" ...), each through the whole parse entry (the date parser tries first, then the
// phrase grammars), against reading "12/25/2008", which the date parser reads alone, as many times
// in the same run.
#include "bench/support/BenchRatio.h"
#include "common/Clock.h"
#include "scheduler/OleDateTimeEx.h"

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

const char* const kPhrases[] = {
    "010208",
    "yesterday",
    "christmas",
    "sunday",
    "last sunday",
    "3 DAYS AGO",
    "THREE DAYS AGO",
    "2 MONTHS AGO",
    "2 MONTH AGO",
    "2ND TUESDAY IN NOVEMBER",
    "5TH SUNDAY IN FEB",
    "3 DAYS AFTER CHRISTMAS",
    "2 WEEKS FROM TODAY",
    "1 YEARS BEFORE EASTER",
    "TODAY+5",
    "TODAY + 5",
    "TODAY +5",
    "TODAY PLUS 5",
    "5+TODAY",
    "CHRISTMAS - 1 WEEKS",
    "TODAY - 2 DAYS",
    "TOMORROW MINUS 3",
    "2 FRIDAYS AGO",
    "0 FRIDAYS AGO",
    "30 MONDAYS FROM NOW",
    "NEXT CHRISTMAS",
    "LAST CHRISTMAS",
    "NEXT MONTH",
    "EASTER 2010",
    "CHRISTMAS 2010",
    "IN 3 DAYS",
    "3 DAYS",
    "IN 2 MONTHS",
    "T+3",
    "X-MAS",
};
constexpr int kCount = static_cast<int>(std::size(kPhrases));

const CSimulatedClock& Clock() {
    static const CSimulatedClock clock(COleDateTime(2009, 5, 15, 14, 30, 0));
    return clock;
}

void BM_RelativeDatePhrases(benchmark::State& state) {
    InstallClock(&Clock());
    for (auto _ : state) {
        for (const char* phrase : kPhrases) {
            COleDateTimeEx date;
            benchmark::DoNotOptimize(date.ParseDateTime(phrase, 0, LOCALE_USER_DEFAULT));
            benchmark::DoNotOptimize(static_cast<DATE>(date));
        }
    }
    InstallClock(nullptr);
}

void BM_SystemParserDate(benchmark::State& state) {
    InstallClock(&Clock());
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            COleDateTimeEx date;
            benchmark::DoNotOptimize(date.ParseDateTime("12/25/2008", 0, LOCALE_USER_DEFAULT));
            benchmark::DoNotOptimize(static_cast<DATE>(date));
        }
    }
    InstallClock(nullptr);
}

} // namespace

BENCHMARK(BM_RelativeDatePhrases);
BENCHMARK(BM_SystemParserDate);
CORVANTA_BENCH_RATIO(BM_RelativeDatePhrases, BM_SystemParserDate);
