// Reading a stored numeric date ("03/02/2008", the form of every schedule's start), which needs the
// user's date order from the regional settings, against strptime with the order given, in the
// same run. The regional order is kept in memory and checked against the registry's change mark;
// the mark's cost is measured against the registry lookup that each read made before.
#include "bench/support/BenchRatio.h"
#include "common/OleDateTime.h"
#include "platform/Registry.h"
#include "platform/RegistryGeneration.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

constexpr const char* kText = "03/02/2008";

void SetPicture() {
    platform::CRegKey key;
    key.Create(HKEY_CURRENT_USER, "Control Panel\\International");
    key.SetValue("sShortDate", REG_SZ, "M/d/yyyy", 9);
}

void BM_ParseNumericDate(benchmark::State& state) {
    SetPicture();
    for (auto _ : state) {
        COleDateTime date;
        benchmark::DoNotOptimize(date.ParseDateTime(kText));
        benchmark::DoNotOptimize(static_cast<DATE>(date));
    }
}

void BM_Strptime(benchmark::State& state) {
    for (auto _ : state) {
        std::tm parts{};
        benchmark::DoNotOptimize(strptime(kText, "%m/%d/%Y", &parts));
        benchmark::DoNotOptimize(timegm(&parts));
    }
}

void BM_RegistryGeneration(benchmark::State& state) {
    SetPicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::RegistryGeneration());
}

// What every numeric date read cost before the order was kept: open the key, read the picture.
void BM_QueryShortDate(benchmark::State& state) {
    SetPicture();
    for (auto _ : state) {
        platform::CRegKey key;
        key.Open(HKEY_CURRENT_USER, "Control Panel\\International", KEY_QUERY_VALUE);
        char buffer[200];
        DWORD type = 0, size = sizeof buffer;
        benchmark::DoNotOptimize(key.QueryValue("sShortDate", &type, buffer, &size));
    }
}

} // namespace

BENCHMARK(BM_ParseNumericDate);
BENCHMARK(BM_Strptime);
BENCHMARK(BM_RegistryGeneration);
BENCHMARK(BM_QueryShortDate);
CORVANTA_BENCH_RATIO(BM_ParseNumericDate, BM_Strptime);
CORVANTA_BENCH_RATIO(BM_RegistryGeneration, BM_QueryShortDate);
