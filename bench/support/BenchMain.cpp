// Runs the registered benchmarks, each in a private data root, then prints the ratio of every
// pair registered with CORVANTA_BENCH_RATIO from the medians of all repetitions, and the machine's
// load beside them.

#include "bench/support/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace corvanta::bench {

namespace {

struct Pair {
    std::string subject, reference, counter;
};

std::vector<Pair>& Pairs() {
    static std::vector<Pair> pairs;
    return pairs;
}

// The name a pair matches on: the function and its arguments (and threads), without the time kind,
// iteration count or repetitions.
std::string PairName(const benchmark::BenchmarkName& name) {
    std::string key = name.function_name;
    for (const std::string* part : {&name.args, &name.threads})
        if (!part->empty())
            key += "/" + *part;
    return key;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Keeps the console output and remembers every repetition's time per iteration in seconds
// (benchmarks of a pair may report in different units) and counters, by pair name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0 || run.error_occurred)
                continue;
            const std::string key = PairName(run.run_name);
            times[key].push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
            for (const auto& [name, counter] : run.counters)
                counters[{key, name}].push_back(counter.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
    std::map<std::pair<std::string, std::string>, std::vector<double>> counters;
};

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0;
    in >> one >> five;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f/%.1f", one, five);
    return text;
}

} // namespace

bool RegisterRatio(const std::string& subject, const std::string& reference, const std::string& counter) {
    Pairs().push_back({subject, reference, counter});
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

    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    for (const auto& pair : corvanta::bench::Pairs()) {
        // A pair matches every argument variant that both sides ran with ("BM_X/64" and "BM_Ref/64").
        for (const auto& [name, times] : reporter.times) {
            if (name.rfind(pair.subject, 0) != 0)
                continue;
            const std::string suffix = name.substr(pair.subject.size());
            if (!suffix.empty() && suffix[0] != '/')
                continue;
            const std::string reference = pair.reference + suffix;
            std::vector<double> ours = times, theirs;
            if (pair.counter.empty()) {
                auto found = reporter.times.find(reference);
                if (found != reporter.times.end())
                    theirs = found->second;
            } else {
                auto a = reporter.counters.find({name, pair.counter});
                auto b = reporter.counters.find({reference, pair.counter});
                ours = a != reporter.counters.end() ? a->second : std::vector<double>();
                if (b != reporter.counters.end())
                    theirs = b->second;
            }
            if (ours.empty() || theirs.empty())
                continue;
            const double denominator = corvanta::bench::Median(theirs);
            if (denominator <= 0)
                continue;
            std::printf("ratio %s%s / %s%s%s = %.3f (medians of %zu and %zu runs; load %s on %ld cores)\n",
                        pair.subject.c_str(), suffix.c_str(), reference.c_str(),
                        pair.counter.empty() ? "" : " ", pair.counter.c_str(),
                        corvanta::bench::Median(ours) / denominator, ours.size(), theirs.size(),
                        corvanta::bench::LoadAverage().c_str(), cores);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
