// CBuffer's appends and hex conversion against memcpy and a plain table-driven conversion. The append
// reference is what a caller would do knowing the size in advance: one fresh block of the result's
// size and one memcpy per frame into it (its pages are faulted in once, as the buffer's must be).
#include "bench/support/BenchRatio.h"
#include "common/Buffer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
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
            if (!b.Append(frame.data(), kFrame))
                state.SkipWithError("append failed");
        benchmark::DoNotOptimize(b.GetData());
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyFrames(benchmark::State& state) {
    std::vector<char> frame(kFrame, 7);
    for (auto _ : state) {
        // No zero fill, like the buffer; the clobber keeps the copies from being dropped as dead stores.
        std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(kFrame) * kFramesPerRound]);
        for (int i = 0; i < kFramesPerRound; ++i)
            std::memcpy(out.get() + static_cast<std::size_t>(i) * kFrame, frame.data(), kFrame);
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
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
        benchmark::ClobberMemory();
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
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_BufferAppendFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferChar2Hex1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableHex1MB)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_BufferAppendFrames, BM_MemcpyFrames);
CORVANTA_BENCH_RATIO(BM_BufferChar2Hex1MB, BM_TableHex1MB);
