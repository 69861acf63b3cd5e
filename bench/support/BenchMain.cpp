// Runs the registered benchmarks, each in a private data root, then prints the ratio of every
// pair registered with CORVANTA_BENCH_RATIO.

#include "bench/support/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvanta::bench {

namespace {

std::vector<std::pair<std::string, std::string>>& Pairs() {
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

// Keeps the console output and remembers the time per iteration of every run by its base name, in
// seconds: benchmarks of a pair may report in different units.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

bool RegisterRatio(const std::string& subject, const std::string& reference) {
    Pairs().emplace_back(subject, reference);
    return true;
}

} // namespace corvanta::bench

int main(int argc, char** argv) {
    std::string tmpl = "/tmp/corvanta-bench-XXXXXX";
    const char* root = mkdtemp(tmpl.data());
    if (!root)
        return 2;
    setenv("CORVANTA_HOME", root, 1);

    benchmark::Initialize(&argc, argv);
    corvanta::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const auto& [subject, reference] : corvanta::bench::Pairs()) {
        // A pair matches every argument variant that both sides ran with ("BM_X/64" and "BM_Ref/64").
        for (const auto& [name, time] : reporter.times) {
            if (name.rfind(subject, 0) != 0)
                continue;
            std::string suffix = name.substr(subject.size());
            if (!suffix.empty() && suffix[0] != '/')
                continue;
            auto ref = reporter.times.find(reference + suffix);
            if (ref != reporter.times.end() && ref->second > 0)
                std::printf("ratio %s%s / %s%s = %.3f\n", subject.c_str(), suffix.c_str(), reference.c_str(),
                            suffix.c_str(), time / ref->second);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
