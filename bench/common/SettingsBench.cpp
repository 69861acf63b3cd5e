// A camera's start-up and exit work on the settings tree, and reads through a cached option handle
// against reads by path.
#include "bench/support/BenchRatio.h"
#include "common/Settings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void Configure(CSettings& root) {
    root.SetId("61275990-2513-43de-83CC-BD852CBB01C0");
    root.SetKey(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\Lumivues\\bench");
    root.SetGlobalsKey(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Gridvue\\LumivueGlobals");
}

// Load, 120 registrations over 12 nodes, Save(-1): what every camera start does.
void BM_SettingsStartup120(benchmark::State& state) {
    for (auto _ : state) {
        CSettings root;
        Configure(root);
        root.Load();
        for (int i = 0; i < 120; ++i)
            root.RegisterDWord("Node" + std::to_string(i % 12) + "\\Value" + std::to_string(i), i, 1);
        root.Save(-1);
    }
}

// The same registry work written value by value without the tree: the store's own cost.
void BM_RegistryWrite120(benchmark::State& state) {
    for (auto _ : state) {
        platform::CRegBatch batch;
        for (int i = 0; i < 120; ++i) {
            platform::CRegKey key;
            key.Create(HKEY_LOCAL_MACHINE,
                       "Software\\Corvanta\\Gridvue\\Lumivues\\ref\\Node" + std::to_string(i % 12));
            DWORD v = static_cast<DWORD>(i);
            key.SetValue("Value" + std::to_string(i), REG_DWORD, &v, 4);
        }
        batch.Commit();
    }
}

CSettings& Tree() {
    static CSettings root;
    static bool built = [] {
        Configure(root);
        for (int i = 0; i < 120; ++i)
            root.SetDWord("Node" + std::to_string(i % 12) + "\\Value" + std::to_string(i), i, 1);
        return true;
    }();
    (void)built;
    return root;
}

void BM_CachedOptionRead(benchmark::State& state) {
    COption* option = Tree().FindOption("Node11\\Value119");
    for (auto _ : state)
        benchmark::DoNotOptimize(option->GetDWord());
}

void BM_PathRead(benchmark::State& state) {
    CSettings& root = Tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(root.GetDWord("Node11\\Value119"));
}

} // namespace

BENCHMARK(BM_SettingsStartup120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryWrite120)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedOptionRead)->Iterations(1000000);
BENCHMARK(BM_PathRead)->Iterations(1000000);
CORVANTA_BENCH_RATIO(BM_SettingsStartup120, BM_RegistryWrite120);
CORVANTA_BENCH_RATIO(BM_CachedOptionRead, BM_PathRead);
