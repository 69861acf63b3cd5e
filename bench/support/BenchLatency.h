#pragma once
// Latency figures of the benchmarks: percentiles of timed samples, and a loop that times each call.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace corvanta::bench {

// The sample at quantile q (0 to 1), the samples sorted in place; 0 without samples.
inline double Percentile(std::vector<double>& samples, double q) {
    if (samples.empty())
        return 0;
    if (!std::is_sorted(samples.begin(), samples.end()))
        std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
}

// p50_us and p99_us of samples in microseconds, averaged over the benchmark's threads; nothing
// without samples.
inline void ReportMicros(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty())
        return;
    state.counters["p50_us"] = benchmark::Counter(Percentile(micros, 0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_us"] = benchmark::Counter(Percentile(micros, 0.99), benchmark::Counter::kAvgThreads);
}

// Times each call of step in microseconds and reports them (ReportMicros); a call answering false
// ends the run with `failure`.
template <class Step> void MeasureLatency(benchmark::State& state, Step step, const char* failure = "request failed") {
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!step()) {
            state.SkipWithError(failure);
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ReportMicros(state, micros);
}

// One iteration's `calls` calls of call, shared by `clients` threads; each call's time in ms is
// added to latenciesMs. False when a call answered false.
template <class Call> bool ShareCalls(int clients, int calls, Call call, std::vector<double>& latenciesMs) {
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            std::vector<double> mine;
            while (next.fetch_add(1) < calls) {
                const auto start = std::chrono::steady_clock::now();
                if (!call())
                    failed = true;
                mine.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            const std::lock_guard hold(lock);
            latenciesMs.insert(latenciesMs.end(), mine.begin(), mine.end());
        });
    for (std::thread& thread : threads)
        thread.join();
    return !failed;
}

} // namespace corvanta::bench
