// CBuffer's appends and hex conversion against memcpy and a plain table-driven conversion.
#include "bench/support/BenchRatio.h"
#include "common/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFrame = 640 * 480 * 3;
constexpr int kFramesPerRound = 8;

void BM_BufferAppendFrames(benchmark::State& state) {
    std::vector<char> frame(kFrame, 7);
    for (auto _ : state) {
        CBuffer b;
        for (int i = 0; i < kFramesPerRound; ++i)
            b.Append(frame.data(), kFrame);
        benchmark::DoNotOptimize(b.GetData());
    }
}

void BM_MemcpyFrames(benchmark::State& state) {
    std::vector<char> frame(kFrame, 7);
    for (auto _ : state) {
        std::vector<char> out(static_cast<std::size_t>(kFrame) * kFramesPerRound);
        for (int i = 0; i < kFramesPerRound; ++i)
            std::memcpy(out.data() + static_cast<std::size_t>(i) * kFrame, frame.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_BufferChar2Hex1MB(benchmark::State& state) {
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13);
    for (auto _ : state) {
        CBuffer b;
        b.Append(data);
        b.Char2Hex();
        benchmark::DoNotOptimize(b.GetData());
    }
}

void BM_TableHex1MB(benchmark::State& state) {
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13);
    static const char digits[] = "0123456789ABCDEF";
    for (auto _ : state) {
        std::string in = data;
        std::string out(in.size() * 2, '\0');
        for (std::size_t i = 0; i < in.size(); ++i) {
            auto b = static_cast<unsigned char>(in[i]);
            out[2 * i] = digits[b >> 4];
            out[2 * i + 1] = digits[b & 15];
        }
        benchmark::DoNotOptimize(out.data());
    }
}

} // namespace

BENCHMARK(BM_BufferAppendFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferChar2Hex1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableHex1MB)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_BufferAppendFrames, BM_MemcpyFrames);
CORVANTA_BENCH_RATIO(BM_BufferChar2Hex1MB, BM_TableHex1MB);
