// The panorama's picture work, each against a fair reference measured in the same run:
// - ProjectSnapshot (corners, one scaled multiply-add per pixel and the points' box) at 176 x 144 to
//   640 x 480, against one multiply-add per pixel over the same radial table;
// - BuildMosaic of 15 snapshots at 320 x 240 (projection, composition, hole filling), with the bytes
//   it holds at its peak (the old mosaic and the new one) and the process's peak resident size, against
//   copying the snapshots' frame bytes;
// - DrawCornerPreview of the same 15 snapshots (what runs per slider event), against the same copy.
#include "bench/support/BenchRatio.h"
#include "common/Clock.h"
#include "head/HeadEngine.h"
#include "head/PanoramaBuilder.h"
#include "head/PanoramaCamera.h"
#include "head/TrackParameters.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int kSizes[4][2] = {{176, 144}, {320, 240}, {352, 288}, {640, 480}};

// Sleeps no time: the capture's waits would only slow the set-up.
class CInstantClock final : public IClock {
public:
    LocalTime NowLocal() const override { return {}; }
    std::int64_t MonotonicMs() const override { return m_ms; }
    bool WaitFor(std::unique_lock<std::mutex>&, std::condition_variable&, std::int64_t timeoutMs,
                 const std::function<bool()>& pred) const override {
        if (pred())
            return true;
        m_ms += timeoutMs > 0 ? timeoutMs : 0;
        return pred();
    }

private:
    mutable std::int64_t m_ms = 0;
};

// Textured frames, a different one per grab.
class CFrames final : public IPanoramaCamera {
public:
    CFrames(int width, int height) : m_width(width), m_height(height) {}
    Frame TakeFrame() override {
        ++m_grab;
        auto pixels = std::make_shared<std::vector<BYTE>>(std::size_t(m_width) * m_height * 3);
        for (std::size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = static_cast<BYTE>((i * 13 + m_grab * 29 + i / 3 / m_width * 7) & 0xFF);
        Frame frame;
        frame.pixels = std::shared_ptr<const BYTE>(pixels, pixels->data());
        frame.width = m_width;
        frame.height = m_height;
        frame.bytes = static_cast<DWORD>(pixels->size());
        return frame;
    }

private:
    int m_width, m_height;
    int m_grab = 0;
};

// A builder captured at width x height with the limits that give 15 snapshots (no head: the places
// as commanded), without sound.
struct Captured {
    Captured(int width, int height) : frames(width, height) {
        setenv("CORVANTA_SOUND_DEVICE", "hw:97", 1);
        InstallClock(&clock);
        HeadEngineInit("all");
        HeadEngineChange([](HeadEngineState& s) {
            s.SelectHeadModel("Tiltrax");
            s.minimum[0] = s.minimum[2] = -120;
            s.maximum[0] = s.maximum[2] = 120;
            s.minimum[1] = s.minimum[3] = -80;
            s.maximum[1] = s.maximum[3] = 80;
        });
        {
            CTrackParameters p;
            p->IMAGE_X_SIZE = width;
            p->IMAGE_Y_SIZE = height;
        }
        builder = std::make_unique<CPanoramaBuilder>();
        builder->Capture(frames, nullptr);
    }
    ~Captured() {
        builder.reset();
        InstallClock(nullptr);
    }
    CInstantClock clock;
    CFrames frames;
    std::unique_ptr<CPanoramaBuilder> builder;
};

void BM_ProjectSnapshot(benchmark::State& state) {
    const auto size = kSizes[state.range(0)];
    Captured c(size[0], size[1]);
    for (auto _ : state) {
        c.builder->ProjectSnapshot(1);
        benchmark::DoNotOptimize(c.builder->Snapshots()[1].minimum);
    }
    state.SetItemsProcessed(state.iterations() * size[0] * size[1]);
}

// The reference: one multiply-add per pixel over the same table, into a buffer of the points' size.
void BM_MultiplyAddPerPixel(benchmark::State& state) {
    const auto size = kSizes[state.range(0)];
    Captured c(size[0], size[1]);
    const std::vector<float>& radial = c.builder->Sphere()->RadialFactors();
    std::vector<PanoramaPoint> out(radial.size());
    const float a = 1.25f, b = 0.5f;
    for (auto _ : state) {
        for (std::size_t i = 0; i < radial.size(); ++i)
            out[i].x = radial[i] * a + b;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size[0] * size[1]);
}

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_BuildMosaic(benchmark::State& state) {
    Captured c(320, 240);
    for (auto _ : state)
        benchmark::DoNotOptimize(c.builder->BuildMosaic());
    const CPanoramaMosaic& m = c.builder->Mosaic();
    double held = 0;
    for (const auto& s : c.builder->Snapshots())
        held += double(s.frame.size()) + double(s.points.size() * sizeof(PanoramaPoint));
    held += double(c.builder->Sphere()->RadialFactors().size()) * (sizeof(float) + sizeof(std::int16_t));
    // While a new mosaic is made the old one is still held.
    const double mosaic = double(m.Pixels().size()) + double(m.Weights().size()) * sizeof(std::uint16_t);
    state.counters["snapshots"] = c.builder->Count();
    state.counters["mosaic_w"] = m.Row();
    state.counters["mosaic_h"] = m.Height();
    state.counters["peak_held_MB"] = (held + 2 * mosaic) / 1e6;
    state.counters["peak_rss_MB"] = double(PeakResidentKb()) / 1e3;
}

void BM_DrawCornerPreview(benchmark::State& state) {
    Captured c(320, 240);
    c.builder->BuildMosaic();
    c.builder->UpdateAllCorners();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.builder->DrawCornerPreview());
}

// The reference of both: copying the 15 frames' bytes once.
void BM_CopyFrames(benchmark::State& state) {
    Captured c(320, 240);
    std::vector<BYTE> out(c.builder->Snapshots()[0].frame.size());
    for (auto _ : state) {
        for (const auto& s : c.builder->Snapshots())
            std::memcpy(out.data(), s.frame.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_ProjectSnapshot)->DenseRange(0, 3);
BENCHMARK(BM_MultiplyAddPerPixel)->DenseRange(0, 3);
// One unit for a subject and its reference: the ratio compares the reported times as they stand.
BENCHMARK(BM_BuildMosaic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCornerPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFrames)->Unit(benchmark::kMicrosecond);
CORVANTA_BENCH_RATIO(BM_ProjectSnapshot, BM_MultiplyAddPerPixel);
CORVANTA_BENCH_RATIO(BM_BuildMosaic, BM_CopyFrames);
CORVANTA_BENCH_RATIO(BM_DrawCornerPreview, BM_CopyFrames);
