// The reclaimer's disk work against what a program would write with std::filesystem: finding the
// oldest recording folder of 8 camera directories of 1,000 folders each, and deleting a recording
// folder of 10,000 files (links not followed, no other file system entered) against remove_all.
#include "bench/support/BenchRatio.h"
#include "bench/support/BenchXServer.h"
#include "panel/SpaceCreater.h"
#include "platform/ConfinedFolders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

CORVANTA_BENCH_DRAWS_NOTHING("the reclaimer's disk work: no window, no camera");

constexpr int kRoots = 8;
constexpr int kFolders = 1000;
// MakeDeletable spreads these over 10 subfolders of kFiles / 10 = 1,000 files each.
constexpr int kFiles = 10000;

// Kept to the end of the process; the clean-up at exit removes it.
const fs::path& BenchFolder() {
    // The path is heap-allocated and never freed, so it has no destructor and the exit handler
    // below can still read it whatever order exit-time clean-up runs in.
    static const fs::path* folder = [] {
        auto* p = new fs::path(fs::temp_directory_path() /
                               ("corvanta-reclaim-bench-" + std::to_string(::getpid())));
        // Clears any folder already under this name, which includes the process id, before making
        // it again.
        fs::remove_all(*p);
        fs::create_directories(*p);
        std::atexit([] {
            std::error_code error;
            fs::remove_all(BenchFolder(), error);
        });
        return p;
    }();
    return *folder;
}

void Touch(const fs::path& path) {
    // Opening an ofstream and closing it at once leaves an empty file, and truncates one that
    // already exists.
    std::ofstream(path).close();
}

// 8 roots of 1,000 hour folders, each with its index and data file; the oldest of each root holds
// only its index, so the search goes on to the next.
const fs::path& CandidateTree() {
    static const fs::path tree = [] {
        const fs::path top = BenchFolder() / "roots";
        for (int r = 0; r < kRoots; ++r)
            for (int f = 0; f < kFolders; ++f) {
                char name[16];
                // The fields are 1 + f / 300, 1 + (f / 24) % 12 + 1 and f % 24, each zero-padded
                // to two digits; f = 25 gives 1, 3 and 1, so "20090103_01".
                std::snprintf(name, sizeof name, "2009%02d%02d_%02d", 1 + f / 300, 1 + (f / 24) % 12 + 1,
                              f % 24);
                const fs::path folder = top / ("cam" + std::to_string(r)) / name;
                fs::create_directories(folder);
                Touch(folder / "index.idx");
                if (f != 0)
                    Touch(folder / "20090101.image");
            }
        return top;
    }();
    return tree;
}

// Returns the first name, in sorted order, of a subfolder of root that starts with eight digits
// and holds both a file whose name contains "image" and one containing "idx"; returns an empty
// string when none does.
std::string OldestWithFilesystem(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory() && !entry.is_symlink()) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= 8 && std::all_of(name.begin(), name.begin() + 8, ::isdigit))
                names.push_back(name);
        }
    // With fixed-width, zero-padded fields, sorting the names as strings puts the earliest date
    // first.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        bool image = false, index = false;
        for (const auto& file : fs::directory_iterator(root / name)) {
            if (file.is_directory())
                continue;
            std::string lower = file.path().filename().string();
            // Lower-casing lets "INDEX.IDX" count as well as "index.idx", and each test is a
            // substring match anywhere in the name.
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            image = image || lower.find("image") != std::string::npos;
            index = index || lower.find("idx") != std::string::npos;
        }
        if (image && index)
            return name;
    }
    return {};
}

void BM_ReclaimerCandidates(benchmark::State& state) {
    const fs::path& tree = CandidateTree();
    // One iteration searches all 8 roots, so each reported time covers 8 searches.
    for (auto _ : state)
        for (int r = 0; r < kRoots; ++r)
            benchmark::DoNotOptimize(OldestRecordingFolder((tree / ("cam" + std::to_string(r))).string()));
}

void BM_FilesystemCandidates(benchmark::State& state) {
    const fs::path& tree = CandidateTree();
    for (auto _ : state)
        for (int r = 0; r < kRoots; ++r)
            benchmark::DoNotOptimize(OldestWithFilesystem(tree / ("cam" + std::to_string(r))));
}

void MakeDeletable(const fs::path& folder) {
    for (int d = 0; d < 10; ++d) {
        const fs::path sub = folder / ("part" + std::to_string(d));
        fs::create_directories(sub);
        for (int f = 0; f < kFiles / 10; ++f)
            Touch(sub / std::to_string(f));
    }
}

void BM_ReclaimerDelete(benchmark::State& state) {
    const fs::path root = BenchFolder() / "delete";
    for (auto _ : state) {
        // The 10,000 files are built with the timer paused, so only the delete is measured; the
        // folder is rebuilt in every iteration because the timed step removes it.
        state.PauseTiming();
        MakeDeletable(root / "20090101_00");
        state.ResumeTiming();
        platform::DeleteFolderConfined(root.string(), "20090101_00", {});
    }
}

void BM_FilesystemRemoveAll(benchmark::State& state) {
    const fs::path root = BenchFolder() / "delete";
    for (auto _ : state) {
        state.PauseTiming();
        // This is the same untimed rebuild as in the reclaimer's delete, so both benchmarks time
        // the same tree of 10 folders and 10,000 files.
        MakeDeletable(root / "20090101_00");
        state.ResumeTiming();
        // remove_all does not follow symbolic links inside the tree; it removes the links
        // themselves.
        fs::remove_all(root / "20090101_00");
    }
}

} // namespace

// Millisecond units suit iterations that each cover 8 root searches or a 10,000-file delete.
BENCHMARK(BM_ReclaimerCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesystemCandidates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReclaimerDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilesystemRemoveAll)->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_RATIO(BM_ReclaimerCandidates, BM_FilesystemCandidates);
CORVANTA_BENCH_RATIO(BM_ReclaimerDelete, BM_FilesystemRemoveAll);
