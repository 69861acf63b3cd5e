#pragma once
// Benchmarks report against a reference measured in the same run: pair them with
// CORVANTA_BENCH_RATIO(BM_Ours, BM_Reference) and the run ends with one ratio line per pair
// (time of ours / time of the reference).

#include <string>

namespace corvanta::bench {
bool RegisterRatio(const std::string& subject, const std::string& reference);
}

#define CORVANTA_BENCH_CONCAT2(a, b) a##b
#define CORVANTA_BENCH_CONCAT(a, b) CORVANTA_BENCH_CONCAT2(a, b)
#define CORVANTA_BENCH_RATIO(subject, reference)                                                             \
    static const bool CORVANTA_BENCH_CONCAT(corvantaRatio_, __LINE__) =                                      \
        ::corvanta::bench::RegisterRatio(#subject, #reference)
