// The AVI export against the ffmpeg program turning the same JPEG frames into an AVI (MPEG-4 tagged
// XVID, a key frame every 2): 10,000 frames, the first half 640x480, the second 320x240 (one size
// switch, so two files each way). Each run is a child process: frames per second (wall clock) and its
// peak memory (ru_maxrss, KiB; a forked child's figure includes the bench's own pages at the fork,
// the same floor for both). The ratio line is the export's frames per second over the program's
// (medians of --benchmark_repetitions; interleave them with --benchmark_enable_random_interleaving).
#include "bench/support/BenchRatio.h"
#include "player/AviConversionThread.h"
#include "player/SurVideoPlayList.h"
#include "tests/fixtures/archive-gen/ArchiveGen.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kHalf = 5000;

struct Source {
    QTemporaryDir dir;
    std::string root, out;
    std::vector<ArchiveDay> list;
    std::string jpegs[2];
    Source() {
        root = dir.path().toStdString() + "/archive";
        out = dir.path().toStdString() + "/out";
        std::filesystem::create_directories(out);
        const int sizes[2][2] = {{640, 480}, {320, 240}};
        for (int h = 0; h < 2; ++h) {
            corvanta::test::GenFolder f;
            char name[32];
            std::snprintf(name, sizeof name, "20240501_%02d", h);
            f.name = name;
            f.width = sizes[h][0];
            f.height = sizes[h][1];
            f.frames.resize(kHalf);
            for (int i = 0; i < kHalf; ++i) {
                f.frames[static_cast<std::size_t>(i)].hour = h;
                f.frames[static_cast<std::size_t>(i)].secondOfHour = i * 3600 / kHalf;
                f.frames[static_cast<std::size_t>(i)].seed = i;
            }
            std::vector<std::vector<unsigned char>> written;
            std::string why;
            if (!corvanta::test::WriteArchiveFolder(root, f, why, &written))
                std::fprintf(stderr, "%s\n", why.c_str());
            jpegs[h] = dir.path().toStdString() + "/jpeg" + std::to_string(h);
            std::filesystem::create_directories(jpegs[h]);
            for (std::size_t i = 0; i < written.size(); ++i) {
                char file[32];
                std::snprintf(file, sizeof file, "/%05zu.jpg", i);
                std::ofstream(jpegs[h] + file, std::ios::binary)
                    .write(reinterpret_cast<const char*>(written[i].data()),
                           static_cast<std::streamsize>(written[i].size()));
            }
        }
        CSurVideoPlayList playList;
        std::vector<ArchiveDay> days;
        if (playList.ScanDays(root, days) && playList.Generate("20240501", "000000", 7200))
            list = playList.PlayList();
    }
};

Source& TheSource() {
    static Source source;
    return source;
}

// Waits for a child; its peak memory in KiB, -1 when it failed.
long WaitChild(pid_t pid) {
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void BM_ExportAvi(benchmark::State& state) {
    Source& source = TheSource();
    long peak = 0;
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            CAviConversionThread thread(0, source.list, source.out);
            thread.Start();
            thread.PostCommand(CThread::CMD_START);
            while (thread.Done() < thread.Total())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DWORD code = 0;
            thread.Stop(code, -1);
            ::_exit(thread.Files().size() == 2 ? 0 : 1);
        }
        peak = std::max(peak, WaitChild(pid));
        if (peak < 0)
            state.SkipWithError("export failed");
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(2.0 * kHalf, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_kib"] = static_cast<double>(peak);
}

void BM_FfmpegProgram(benchmark::State& state) {
    Source& source = TheSource();
    long peak = 0;
    for (auto _ : state) {
        for (int h = 0; h < 2; ++h) {
            const std::string input = source.jpegs[h] + "/%05d.jpg";
            const std::string output = source.out + "/ffmpeg" + std::to_string(h) + ".avi";
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execl("/usr/bin/ffmpeg", "ffmpeg", "-v", "error", "-y", "-f", "image2", "-framerate", "2",
                        "-i", input.c_str(), "-c:v", "mpeg4", "-vtag", "XVID", "-g", "2", "-threads", "1",
                        output.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const long p = WaitChild(pid);
            if (p < 0)
                state.SkipWithError("ffmpeg failed");
            peak = std::max(peak, p);
        }
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(2.0 * kHalf, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_kib"] = static_cast<double>(peak);
}

} // namespace

BENCHMARK(BM_ExportAvi)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FfmpegProgram)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
CORVANTA_BENCH_COUNTER_RATIO(BM_ExportAvi, BM_FfmpegProgram, "frames_per_s");
