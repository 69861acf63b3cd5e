#pragma once
// Benchmarks report against a reference measured in the same run: pair them with
// CORVANTA_BENCH_RATIO(BM_Ours, BM_Reference) and the run ends with one ratio line per pair: the
// median time per iteration of ours over all its repetitions (--benchmark_repetitions) divided by
// the reference's median. CORVANTA_BENCH_COUNTER_RATIO(BM_Ours, BM_Reference, "counter") does the same
// with a counter of both (a rate, a size) instead of the time. Pairs match by name and arguments;
// real or manual time and iteration counts do not matter.

#include <string>

namespace corvanta::bench {
bool RegisterRatio(const std::string& subject, const std::string& reference, const std::string& counter = {});
}

#define CORVANTA_BENCH_CONCAT2(a, b) a##b
#define CORVANTA_BENCH_CONCAT(a, b) CORVANTA_BENCH_CONCAT2(a, b)
#define CORVANTA_BENCH_RATIO(subject, reference)                                                             \
    static const bool CORVANTA_BENCH_CONCAT(corvantaRatio_, __LINE__) =                                      \
        ::corvanta::bench::RegisterRatio(#subject, #reference)
#define CORVANTA_BENCH_COUNTER_RATIO(subject, reference, counter)                                            \
    static const bool CORVANTA_BENCH_CONCAT(corvantaRatio_, __LINE__) =                                      \
        ::corvanta::bench::RegisterRatio(#subject, #reference, counter)
