// The player's play list and playback against what reading the same data plainly costs.
//
// A week of archive (7 days x 24 hour folders x 36,000 frames, ten a second; the data files sparse):
// ScanDays + Generate of the whole week, against reading the 168 index files in order, each warm
// (page cache full) and cold (the index files dropped from the cache with posix_fadvise before each
// run). The play list's goal: a warm week within a second.
//
// Playback: one 640x480 frame drawn by ShowFrame into a 640x480 picture, against pread of the same
// bytes plus libjpeg-turbo's own decode to RGB.
#include "bench/support/BenchRatio.h"
#include "player/SurVideoPlayList.h"
#include "tests/fixtures/archive-gen/ArchiveGen.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDays = 7;
constexpr int kFramesPerFolder = 36000;
constexpr int kPlaybackFrames = 50;

struct Week {
    QTemporaryDir dir;
    std::string root;
    std::vector<std::string> indexes;
    Week() {
        root = dir.path().toStdString();
        for (int d = 0; d < kDays; ++d)
            for (int h = 0; h < 24; ++h) {
                corvanta::test::GenFolder f;
                char name[32];
                // Each folder is named from the two-digit day (d + 1) and hour, so d = 0 and h = 5
                // gives a name ending "01_05"; the 32-byte buffer holds the 11 characters and the
                // terminator with room to spare.
                std::snprintf(name, sizeof name, "202405%02d_%02d", d + 1, h);
                f.name = name;
                f.sparseBytes = 20000;
                f.frames.resize(kFramesPerFolder);
                for (int i = 0; i < kFramesPerFolder; ++i) {
                    f.frames[static_cast<std::size_t>(i)].hour = h;
                    // Ten frames share each second: frames 0 to 9 fall at second 0 and frame
                    // 35,999 at second 3,599, so each folder spans the whole hour.
                    f.frames[static_cast<std::size_t>(i)].secondOfHour = i / 10;
                }
                std::string why;
                // A failed folder is only reported, and construction goes on, so its index path is
                // still listed below.
                if (!corvanta::test::WriteArchiveFolder(root, f, why))
                    std::fprintf(stderr, "%s\n", why.c_str());
                // DropCache and ReadIndexes both work only from this list, in the order written:
                // day first, then hour.
                indexes.push_back(root + "/" + name + "/index.idx");
            }
    }
    // fdatasync comes first because POSIX_FADV_DONTNEED does not drop dirty pages; offset 0 with
    // length 0 covers the whole file. A file that fails to open is passed over without notice.
    void DropCache() const {
        for (const std::string& path : indexes) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
    }
};

// The week is built on the first call, before any timed loop starts. The one instance is then
// shared by all four week benchmarks and lives until the program ends.
Week& TheWeek() {
    static Week week;
    return week;
}

// Each iteration builds a fresh play list, so no state carries over from one run to the next. In
// the cold case the cache is dropped while timing is paused, so only the reads that follow are
// counted.
void PlayListWeek(benchmark::State& state, bool cold) {
    Week& week = TheWeek();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            week.DropCache();
            state.ResumeTiming();
        }
        CSurVideoPlayList list;
        std::vector<ArchiveDay> days;
        // Generate asks for kDays * 86400 = 604,800 seconds from the first folder's midnight,
        // which covers all 168 folders. Either failure marks the run as skipped.
        if (!list.ScanDays(week.root, days) || !list.Generate("20240501", "000000", kDays * 86400))
            state.SkipWithError("no play list");
        benchmark::DoNotOptimize(list.GetFrameCount());
    }
}

void ReadIndexes(benchmark::State& state, bool cold) {
    Week& week = TheWeek();
    // The buffer holds 36,000 records of 7 bytes, 252,000 bytes, which is one folder's index.
    std::vector<char> buffer(kFramesPerFolder * 7);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            week.DropCache();
            state.ResumeTiming();
        }
        std::int64_t total = 0;
        for (const std::string& path : week.indexes) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            // There is one pread from offset 0 per file, and the file is closed at once. The sum
            // of the results only keeps the reads from being optimized away.
            total += ::pread(fd, buffer.data(), buffer.size(), 0);
            ::close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_PlayListWeekWarm(benchmark::State& state) {
    PlayListWeek(state, false);
}
void BM_ReadIndexesWarm(benchmark::State& state) {
    ReadIndexes(state, false);
}
void BM_PlayListWeekCold(benchmark::State& state) {
    PlayListWeek(state, true);
}
void BM_ReadIndexesCold(benchmark::State& state) {
    ReadIndexes(state, true);
}
BENCHMARK(BM_PlayListWeekWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIndexesWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayListWeekCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIndexesCold)->Unit(benchmark::kMillisecond);
// Warm is paired with warm and cold with cold, so the two sides of each ratio meet the same cache
// state.
CORVANTA_BENCH_RATIO(BM_PlayListWeekWarm, BM_ReadIndexesWarm);
CORVANTA_BENCH_RATIO(BM_PlayListWeekCold, BM_ReadIndexesCold);

struct Frames {
    QTemporaryDir dir;
    std::string data;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    std::unique_ptr<CSurVideoPlayList> list = std::make_unique<CSurVideoPlayList>();
    Frames() {
        corvanta::test::GenFolder f;
        f.name = "20240501_13";
        f.width = 640;
        f.height = 480;
        f.frames = corvanta::test::EverySeconds(13, 1, kPlaybackFrames);
        std::vector<std::vector<unsigned char>> written;
        std::string why;
        corvanta::test::WriteArchiveFolder(dir.path().toStdString(), f, why, &written);
        data = dir.path().toStdString() + "/20240501_13/abcdef.image";
        // The spans assume the written frames lie back to back in the data file, in order. For
        // example, sizes of 30,000 and 31,000 give (0, 30000) and (30000, 31000).
        std::int64_t at = 0;
        for (const auto& w : written) {
            spans.emplace_back(at, static_cast<std::int64_t>(w.size()));
            at += static_cast<std::int64_t>(w.size());
        }
        std::vector<ArchiveDay> days;
        if (!list->ScanDays(dir.path().toStdString(), days) ||
            !list->Generate("20240501", "130000", kPlaybackFrames))
            std::fprintf(stderr, "no play list\n");
        // The first picture loads the JPEG plugin: not part of any frame's cost.
        QImage warm(640, 480, QImage::Format_RGB32);
        QPainter painter(&warm);
        list->ShowFrame(0, painter, warm.rect(), TRUE, {});
    }
};

Frames& TheFrames() {
    static Frames frames;
    return frames;
}

// The frame index cycles through all 50 frames, and a new painter is made for each iteration and
// ends with it, so every draw starts and finishes inside the timed loop.
void BM_ShowFrame(benchmark::State& state) {
    Frames& frames = TheFrames();
    QImage target(640, 480, QImage::Format_RGB32);
    int n = 0;
    for (auto _ : state) {
        QPainter painter(&target);
        frames.list->ShowFrame(n++ % kPlaybackFrames, painter, target.rect(), TRUE, {});
    }
}

// The file is opened once, outside the loop, so each iteration pays only for the pread of one
// frame's span and its decode.
void BM_PreadAndDecode(benchmark::State& state) {
    Frames& frames = TheFrames();
    const int fd = ::open(frames.data.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<unsigned char> bytes, rgb(640 * 480 * 3);
    int n = 0;
    for (auto _ : state) {
        // This walks the same 50-frame cycle as BM_ShowFrame, so both sides handle the same bytes
        // in the same order.
        const auto [offset, length] = frames.spans[static_cast<std::size_t>(n++ % kPlaybackFrames)];
        bytes.resize(static_cast<std::size_t>(length));
        if (::pread(fd, bytes.data(), bytes.size(), offset) != length)
            state.SkipWithError("short read");
        // A new decompressor is created and destroyed on each iteration, with libjpeg's standard
        // error handler.
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            // Row r starts at r * 640 * 3 bytes. The rgb buffer assumes 640-pixel rows with the
            // three components libjpeg outputs by default for a colour JPEG.
            JSAMPROW row = &rgb[static_cast<std::size_t>(d.output_scanline) * 640 * 3];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(rgb.data());
    }
    ::close(fd);
}
BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreadAndDecode)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_ShowFrame, BM_PreadAndDecode);

} // namespace
