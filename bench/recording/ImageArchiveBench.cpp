// The image archive's append against what a writer without an archive would do: write() the frame
// and its 7-byte record to two files at their ends; and its time searches, which read one record per
// probe from index.idx, against std::lower_bound over the same times in memory.
#include "bench/support/BenchRatio.h"
#include "recording/ImageArchive.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFramesPerFolder = 2000;
constexpr int kRecords = 72000;

std::vector<BYTE> Frame(std::size_t size) {
    std::vector<BYTE> frame(size, 0x5A);
    frame[0] = 0xFF;
    frame[1] = 0xD8;
    return frame;
}

void ArchiveAddFrame(benchmark::State& state, std::size_t size) {
    QTemporaryDir dir;
    const std::vector<BYTE> frame = Frame(size);
    CImageArchive archive;
    archive.SetRoot(dir.path().toStdString());
    int folder = 0, frames = 0;
    archive.PrepareFolder("20060314_00");
    for (auto _ : state) {
        if (++frames == kFramesPerFolder) {
            state.PauseTiming();
            char name[16];
            std::snprintf(name, sizeof name, "20060314_%02d", ++folder % 24);
            archive.Reset();
            archive.PrepareFolder(name);
            frames = 0;
            state.ResumeTiming();
        }
        if (archive.AddFrame(1, frame.data(), static_cast<std::int64_t>(frame.size())) < 0)
            state.SkipWithError("refused");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void RawWrite(benchmark::State& state, std::size_t size) {
    QTemporaryDir dir;
    const std::vector<BYTE> frame = Frame(size);
    const BYTE record[7] = {0x29, 1, 0, 0, 0, 0, 0};
    int folder = 0, frames = 0;
    auto open = [&](int n) {
        const std::string base = dir.path().toStdString() + "/" + std::to_string(n);
        return std::make_pair(
            ::open((base + ".image").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
            ::open((base + ".idx").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    };
    auto files = open(0);
    for (auto _ : state) {
        if (++frames == kFramesPerFolder) {
            state.PauseTiming();
            ::close(files.first);
            ::close(files.second);
            files = open(++folder % 24);
            frames = 0;
            state.ResumeTiming();
        }
        if (::write(files.first, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()) ||
            ::write(files.second, record, 7) != 7)
            state.SkipWithError("write failed");
    }
    ::close(files.first);
    ::close(files.second);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void BM_ArchiveAddFrame64K(benchmark::State& state) {
    ArchiveAddFrame(state, 64 << 10);
}
void BM_ArchiveAddFrame256K(benchmark::State& state) {
    ArchiveAddFrame(state, 256 << 10);
}
void BM_RawWrite64K(benchmark::State& state) {
    RawWrite(state, 64 << 10);
}
void BM_RawWrite256K(benchmark::State& state) {
    RawWrite(state, 256 << 10);
}

// A folder of 72,000 records, 20 a second over the hour, and the times to look for.
struct SearchFolder {
    QTemporaryDir dir;
    std::vector<std::string> times;
    std::vector<std::string> probes;
    SearchFolder() {
        const std::string folder = dir.path().toStdString() + "/20060314_09/";
        std::filesystem::create_directory(folder);
        std::ofstream index(folder + "index.idx", std::ios::binary);
        for (int i = 0; i < kRecords; ++i) {
            const int second = i / 20;
            const char record[7] = {static_cast<char>(0x29),
                                    static_cast<char>(second & 0xFF),
                                    static_cast<char>(second >> 8),
                                    static_cast<char>(i & 0xFF),
                                    static_cast<char>(i >> 8 & 0xFF),
                                    static_cast<char>(i >> 16),
                                    0};
            index.write(record, 7);
            char text[8];
            std::snprintf(text, sizeof text, "09%02d%02d", second / 60, second % 60);
            times.push_back(text);
        }
        std::ofstream(folder + "abcdef.image", std::ios::binary) << std::string(kRecords, 'x');
        std::mt19937 random(7);
        for (int i = 0; i < 1024; ++i) {
            const int second = static_cast<int>(random() % 3600);
            char text[8];
            std::snprintf(text, sizeof text, "09%02d%02d", second / 60, second % 60);
            probes.push_back(text);
        }
    }
};

SearchFolder& Folder() {
    static SearchFolder folder;
    return folder;
}

void BM_ArchiveFindAt(benchmark::State& state) {
    SearchFolder& folder = Folder();
    CImageArchive archive;
    archive.SetRoot(folder.dir.path().toStdString());
    archive.SetFolder("20060314_09");
    if (!archive.Load())
        state.SkipWithError("load failed");
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& probe = folder.probes[i++ % folder.probes.size()];
        benchmark::DoNotOptimize(archive.FindAtOrBefore(probe));
        benchmark::DoNotOptimize(archive.FindAtOrAfter(probe));
    }
}

void BM_LowerBound(benchmark::State& state) {
    SearchFolder& folder = Folder();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& probe = folder.probes[i++ % folder.probes.size()];
        benchmark::DoNotOptimize(std::upper_bound(folder.times.begin(), folder.times.end(), probe));
        benchmark::DoNotOptimize(std::lower_bound(folder.times.begin(), folder.times.end(), probe));
    }
}

} // namespace

BENCHMARK(BM_ArchiveAddFrame64K);
BENCHMARK(BM_RawWrite64K);
BENCHMARK(BM_ArchiveAddFrame256K);
BENCHMARK(BM_RawWrite256K);
BENCHMARK(BM_ArchiveFindAt);
BENCHMARK(BM_LowerBound);
CORVANTA_BENCH_RATIO(BM_ArchiveAddFrame64K, BM_RawWrite64K);
CORVANTA_BENCH_RATIO(BM_ArchiveAddFrame256K, BM_RawWrite256K);
CORVANTA_BENCH_RATIO(BM_ArchiveFindAt, BM_LowerBound);
