// JpegFile against libjpeg-turbo's own TurboJPEG calls doing the same work in the same run:
// 640 x 480 RGB at quality 75 encoded into memory and into a file, and that JPEG decoded from memory
// into a buffer that is already large enough.
#include "bench/support/BenchRatio.h"
#include "common/JpegFile.h"
#include "platform/DataRoot.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The frame shape and quality are shared by all six benchmarks, so each pair encodes or decodes
// identical work.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kQuality = 75;

// A camera-like frame: gradients, texture and a little noise.
const std::vector<BYTE>& Frame() {
    // Built once on first use; red ramps with x, green with y, and blue follows a sine of x ^ y,
    // so the encoder sees gradients and texture.
    static const std::vector<BYTE> image = [] {
        std::vector<BYTE> v(std::size_t{kWidth} * kHeight * 3);
        unsigned noise = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                noise = noise * 1103515245u + 12345u;
                // Takes four bits of the generator and subtracts 8, so the noise lies in -8..7.
                int n = static_cast<int>((noise >> 16) & 15) - 8;
                BYTE* p = &v[(std::size_t(y) * kWidth + x) * 3];
                // For example, x = 320 gives 320 × 255 / 640 = 127 before the noise; the clamp
                // keeps the result in 0..255.
                p[0] = static_cast<BYTE>(std::clamp(x * 255 / kWidth + n, 0, 255));
                p[1] = static_cast<BYTE>(std::clamp(y * 255 / kHeight + n, 0, 255));
                p[2] = static_cast<BYTE>(std::clamp(int(128 + 90 * std::sin((x ^ y) / 7.0)) + n, 0, 255));
            }
        return v;
    }();
    return image;
}

std::size_t Capacity() {
    // tjBufSize gives TurboJPEG's worst-case size for 4:2:0 output, so a buffer of this size is
    // large enough for both encoders.
    return tjBufSize(kWidth, kHeight, TJSAMP_420);
}

void BM_JpegFileToMemory(benchmark::State& state) {
    std::vector<BYTE> area(Capacity());
    for (auto _ : state) {
        std::size_t n = JpegFile::RGBToJpegMemory(area.data(), area.size(), Frame().data(), kWidth, kHeight,
                                                  TRUE, kQuality);
        // A zero length is treated as a failed encode.
        if (n == 0)
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(n);
    }
}

void BM_TurboToMemory(benchmark::State& state) {
    std::vector<BYTE> area(Capacity());
    tjhandle handle = tjInitCompress();
    for (auto _ : state) {
        unsigned char* out = area.data();
        // The size is reset in every round because tjCompress2 overwrites it with the length
        // produced; with TJFLAG_NOREALLOC the call fails rather than growing the buffer.
        unsigned long size = area.size();
        if (tjCompress2(handle, Frame().data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420,
                        kQuality, TJFLAG_NOREALLOC) != 0)
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(size);
    }
    tjDestroy(handle);
}

void BM_JpegFileToFile(benchmark::State& state) {
    const std::string path = platform::DataRoot() + "/ours.jpg";
    for (auto _ : state)
        if (!JpegFile::RGBToJpegFile(path, Frame().data(), kWidth, kHeight, TRUE, kQuality))
            state.SkipWithError("encode failed");
}

void BM_TurboToFile(benchmark::State& state) {
    const std::string path = platform::DataRoot() + "/turbo.jpg";
    std::vector<BYTE> area(Capacity());
    tjhandle handle = tjInitCompress();
    for (auto _ : state) {
        unsigned char* out = area.data();
        unsigned long size = area.size();
        // The file is opened and closed in each round, so the reference pays for the open, the
        // write and the close every time.
        FILE* file = std::fopen(path.c_str(), "wb");
        // If fopen fails, the short-circuit skips the encode and the write.
        if (!file ||
            tjCompress2(handle, Frame().data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420,
                        kQuality, TJFLAG_NOREALLOC) != 0 ||
            std::fwrite(out, 1, size, file) != size)
            state.SkipWithError("encode failed");
        // The file is closed even when the encode or the write failed.
        if (file)
            std::fclose(file);
    }
    tjDestroy(handle);
}

// The frame encoded once, as the decoders' input.
const std::vector<BYTE>& Encoded() {
    // Encoded once with JpegFile and trimmed to the returned length; a zero return would leave an
    // empty input for both decoders.
    static const std::vector<BYTE> jpeg = [] {
        std::vector<BYTE> area(Capacity());
        area.resize(JpegFile::RGBToJpegMemory(area.data(), area.size(), Frame().data(), kWidth, kHeight, TRUE,
                                              kQuality));
        return area;
    }();
    return jpeg;
}

void BM_JpegFileDecode(benchmark::State& state) {
    // The output is sized to 640 × 480 × 3 = 921600 bytes before the loop and reused in every
    // round.
    std::vector<BYTE> rgb(std::size_t{kWidth} * kHeight * 3);
    for (auto _ : state) {
        UINT width = 0, height = 0;
        if (!JpegFile::JpegFileToRGB(nullptr, Encoded().data(), Encoded().size(), width, height, rgb))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgb.data());
    }
}

void BM_TurboDecode(benchmark::State& state) {
    std::vector<BYTE> rgb(std::size_t{kWidth} * kHeight * 3);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        // A pitch of 0 tells TurboJPEG that rows are packed at width × 3 bytes for TJPF_RGB.
        if (tjDecompress2(handle, Encoded().data(), static_cast<unsigned long>(Encoded().size()), rgb.data(),
                          kWidth, 0, kHeight, TJPF_RGB, 0) != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    tjDestroy(handle);
}

} // namespace

BENCHMARK(BM_JpegFileToMemory);
BENCHMARK(BM_TurboToMemory);
BENCHMARK(BM_JpegFileToFile);
BENCHMARK(BM_TurboToFile);
// Each JpegFile path is reported against the TurboJPEG call that does the same work.
CORVANTA_BENCH_RATIO(BM_JpegFileToMemory, BM_TurboToMemory);
CORVANTA_BENCH_RATIO(BM_JpegFileToFile, BM_TurboToFile);
BENCHMARK(BM_JpegFileDecode);
BENCHMARK(BM_TurboDecode);
CORVANTA_BENCH_RATIO(BM_JpegFileDecode, BM_TurboDecode);
