// The memory a remote cell's frame decode takes: sixteen cells of 318 x 188 (a video area of
// 314 x 160) decoding one frame at once, each on a thread of its own as the cells' workers do,
// with one CFrameDecoder each; the reference decodes the same frame on as many threads with
// libjpeg-turbo's own call at the same scale (tjDecompress2, as a bare viewer would). Counters: the
// process's peak resident memory during the decodes (VmHWM, reset before each run), its resident
// memory before them, the pictures that came out and the frame's size on the wire. The frames are
// made with libjpeg-turbo before the runs: progressive 8192 x 8192 flat frames at 4:4:4 and 4:2:0
// (hundreds of megabytes of coefficients, whatever the scale: ours only, the reference would hold
// gigabytes), the largest progressive 4:4:4 square within the decoder's bound, a camera's progressive
// 1920 x 1080 frame and a baseline 8192 x 8192 one. Every allocation past 128 KiB is mapped on its
// own, so what a run frees leaves the process and the next run's peak is its own.
#include "bench/support/BenchRatio.h"
#include "panel/FrameDecoder.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QImage>
#include <QSize>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kCells = 16;
const QSize kArea(314, 160);

struct FrameKind {
    const char* name;
    int width, height;
    TJSAMP subsampling;
    bool progressive;
    bool textured; // a pattern as a camera's picture has, else one flat grey
};

const FrameKind kFrames[] = {
    {"progressive 8192 x 8192 4:4:4, flat", 8192, 8192, TJSAMP_444, true, false},
    {"progressive 8192 x 8192 4:2:0, flat", 8192, 8192, TJSAMP_420, true, false},
    {"progressive 2352 x 2352 4:4:4 (31.7 MiB of coefficients)", 2352, 2352, TJSAMP_444, true, true},
    {"progressive 1920 x 1080 4:2:0", 1920, 1080, TJSAMP_420, true, true},
    {"baseline 8192 x 8192 grey, flat", 8192, 8192, TJSAMP_GRAY, false, false},
};

std::vector<unsigned char> Encode(const FrameKind& kind) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kind.width) * kind.height * 3, 128);
    if (kind.textured)
        for (int y = 0; y < kind.height; ++y)
            for (int x = 0; x < kind.width; ++x) {
                unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kind.width + x) * 3];
                p[0] = static_cast<unsigned char>(x * 255 / kind.width);
                p[1] = static_cast<unsigned char>((x / 16 + y / 16) % 2 ? 200 : 60);
                p[2] = static_cast<unsigned char>(y * 255 / kind.height);
            }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> bytes;
    if (handle && tjCompress2(handle, pixels.data(), kind.width, 0, kind.height, TJPF_RGB, &jpeg, &size,
                              kind.subsampling, 75, kind.progressive ? TJFLAG_PROGRESSIVE : 0) == 0)
        bytes.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    if (handle)
        tjDestroy(handle);
    return bytes;
}

// Each frame made once, on first use; what making it took is given back before any run.
const std::vector<unsigned char>& Frame(int index) {
    static std::map<int, std::vector<unsigned char>> frames;
    auto found = frames.find(index);
    if (found == frames.end()) {
        found = frames.emplace(index, Encode(kFrames[index])).first;
        malloc_trim(0);
    }
    return found->second;
}

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:"), -1 when it cannot be read.
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

// Sets the peak resident size to the present one.
bool ResetPeak() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return refs.good();
}

using Decode = std::function<bool(const std::vector<unsigned char>&)>;

// kCells threads decoding the frame at once, each as a cell's worker does.
void DecodeAtOnce(benchmark::State& state, const Decode& decode) {
    static const bool mapped = mallopt(M_MMAP_THRESHOLD, 128 << 10) == 1;
    const int index = static_cast<int>(state.range(0));
    const std::vector<unsigned char>& frame = Frame(index);
    if (!mapped) {
        state.SkipWithError("cannot fix the allocator's mapping threshold");
        return;
    }
    if (frame.empty()) {
        state.SkipWithError("the frame could not be made");
        return;
    }
    long peak = 0, before = 0;
    int pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        if (!ResetPeak()) {
            state.SkipWithError("cannot reset the peak resident size (/proc/self/clear_refs)");
            return;
        }
        before = std::max(before, StatusKiB("VmRSS:"));
        state.ResumeTiming();
        std::latch start(kCells);
        std::atomic<int> shown{0};
        std::vector<std::thread> cells;
        for (int i = 0; i < kCells; ++i)
            cells.emplace_back([&] {
                start.arrive_and_wait();
                if (decode(frame))
                    ++shown;
            });
        for (std::thread& cell : cells)
            cell.join();
        state.PauseTiming();
        peak = std::max(peak, StatusKiB("VmHWM:"));
        pictures = shown;
        state.ResumeTiming();
    }
    state.SetLabel(kFrames[index].name);
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
    state.counters["before_MiB"] = static_cast<double>(before) / 1024;
    state.counters["pictures"] = pictures;
    state.counters["frame_KB"] = static_cast<double>(frame.size()) / 1000;
}

void BM_SixteenCellsDecodeAtOnce(benchmark::State& state) {
    DecodeAtOnce(state, [](const std::vector<unsigned char>& frame) {
        CFrameDecoder decoder; // each cell's worker has its own
        QImage image;
        QSize size;
        return decoder.Decode(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()),
                              kArea, image, size);
    });
}

// libjpeg-turbo alone at the scale the cell decodes at, into a picture of the painter's format.
void BM_SixteenLibjpegDecodesAtOnce(benchmark::State& state) {
    DecodeAtOnce(state, [](const std::vector<unsigned char>& frame) {
        tjhandle handle = tjInitDecompress();
        int width = 0, height = 0, subsampling = 0, colours = 0;
        bool ok = handle && tjDecompressHeader3(handle, frame.data(), frame.size(), &width, &height,
                                                &subsampling, &colours) == 0;
        if (ok) {
            const QSize own(width, height);
            const int eighths = CFrameDecoder::ScaleEighths(own, CFrameDecoder::Fitted(own, kArea));
            QImage picture((width * eighths + 7) / 8, (height * eighths + 7) / 8, QImage::Format_RGB32);
            ok = tjDecompress2(handle, frame.data(), frame.size(), picture.bits(), picture.width(),
                               static_cast<int>(picture.bytesPerLine()), picture.height(), TJPF_BGRA,
                               0) == 0 ||
                 tjGetErrorCode(handle) == TJERR_WARNING;
        }
        if (handle)
            tjDestroy(handle);
        return ok;
    });
}

BENCHMARK(BM_SixteenCellsDecodeAtOnce)
    ->DenseRange(0, 4)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Not the 8192 x 8192 progressive frames: sixteen of them would hold gigabytes.
BENCHMARK(BM_SixteenLibjpegDecodesAtOnce)
    ->DenseRange(2, 4)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
CORVANTA_BENCH_COUNTER_RATIO(BM_SixteenCellsDecodeAtOnce, BM_SixteenLibjpegDecodesAtOnce, "peak_MiB");
CORVANTA_BENCH_RATIO(BM_SixteenCellsDecodeAtOnce, BM_SixteenLibjpegDecodesAtOnce);

} // namespace
