// The image archive's append against what a writer without an archive would do: write() the frame
// and its 7-byte record to two files at their ends; and its time searches, which read one record per
// probe from index.idx, against std::lower_bound over the same times in memory.
//
// Both writers write the same bytes per run (64 MB of frames, a new folder every 512 frames), and
// they take turns: a warm-up pair first (not counted), then rounds that alternate which side runs
// first, so neither always meets the page cache the other left dirty. The ratio is taken from the
// medians over the rounds.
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

constexpr int kFramesPerFolder = 512;
constexpr std::int64_t kBytesPerRun = 64 << 20;
constexpr int kRounds = 6;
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

// The writers' runs: per frame size a warm-up pair, then kRounds pairs in alternating order, each
// run with the same frame count on both sides. Runs of one side share their name, so the ratio takes
// the median over the rounds.
const bool g_writers = [] {
    for (const std::size_t size : {std::size_t{64} << 10, std::size_t{256} << 10}) {
        const std::string kb = std::to_string(size >> 10) + "K";
        const auto frames =
            static_cast<benchmark::IterationCount>(kBytesPerRun / static_cast<std::int64_t>(size));
        auto archive = [size](benchmark::State& state) { ArchiveAddFrame(state, size); };
        auto raw = [size](benchmark::State& state) { RawWrite(state, size); };
        benchmark::RegisterBenchmark(("BM_ArchiveAddFrame" + kb + "_warmup").c_str(), archive)
            ->Iterations(frames);
        benchmark::RegisterBenchmark(("BM_RawWrite" + kb + "_warmup").c_str(), raw)->Iterations(frames);
        for (int round = 0; round < kRounds; ++round) {
            const bool archiveFirst = round % 2 == 1; // the warm-up pair ran the archive first
            for (const bool archiveTurn : {archiveFirst, !archiveFirst}) {
                if (archiveTurn)
                    benchmark::RegisterBenchmark(("BM_ArchiveAddFrame" + kb).c_str(), archive)
                        ->Iterations(frames);
                else
                    benchmark::RegisterBenchmark(("BM_RawWrite" + kb).c_str(), raw)->Iterations(frames);
            }
        }
    }
    return true;
}();

BENCHMARK(BM_ArchiveFindAt);
BENCHMARK(BM_LowerBound);
CORVANTA_BENCH_RATIO(BM_ArchiveAddFrame64K, BM_RawWrite64K);
CORVANTA_BENCH_RATIO(BM_ArchiveAddFrame256K, BM_RawWrite256K);
CORVANTA_BENCH_RATIO(BM_ArchiveFindAt, BM_LowerBound);
