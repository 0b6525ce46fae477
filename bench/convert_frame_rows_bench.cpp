// convertFrameRows against libyuv's RGB24ToARGB with the same vertical flip (negative height) and
// against memcpy of the output size, at 1080p and 2160p, in one run. Each kernel the processor
// has is measured on its own through the mask hook, and the best one in 1 to 8 bands through the
// band policy (bands/1 is the conversion on the calling thread alone); beside them the host's
// same-size rasterCopy on 0 to 4 copy executors and one frame's memcpy, both from cold memory.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/bands/band_pool.h"
#include "importer/streams/convert_frame_rows.h"
#include "importer/streams/streams.h"

namespace {

namespace rows = halvorn::frame_rows;

struct Frame {
    Frame(int w, int h, unsigned seed = 0)
        : width(w), height(h), source(std::size_t(w) * h * 3), destination(std::size_t(w) * h * 4)
    {
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + seed);
    }
    int width;
    int height;
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> destination;
};

void setBytes(benchmark::State& state, const Frame& frame)
{
    // One 1080p iteration counts 1920 * 1080 * 4 = 8294400 bytes.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.destination.size()));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_convertFrameRows(benchmark::State& state, unsigned mask)
{
    Frame frame(int(state.range(0)), int(state.range(1)));
    // The label is the text the mask setter returns, so it is taken from the call that applies the
    // mask.
    state.SetLabel(rows::setCpuFlagsMask(mask));
    for (auto _ : state) {
        halvorn::convertFrameRows(frame.source.data(), frame.destination.data(), 3 * frame.width, 4 * frame.width,
                                  frame.width, frame.height);
        benchmark::DoNotOptimize(frame.destination.data());
        benchmark::ClobberMemory();
    }
    rows::setCpuFlagsMask(~0u);
    setBytes(state, frame);
}

// Frames in turn whose bytes together exceed the last-level cache, so that every pass starts
// from memory, as for a picture too large to stay cached between two passes of a request (2160p);
// a 1080p request's rows find the surface still cached from the copy into it.
struct ColdFrames {
    static constexpr std::size_t kBytesInTurn = std::size_t{128} << 20;
    // Each frame its own bytes: pages alike could be merged by the kernel and stay cached.
    ColdFrames(int w, int h)
    {
        const std::size_t count = std::max<std::size_t>(2, kBytesInTurn / (std::size_t(w) * h * 7));
        for (std::size_t i = 0; i < count; ++i) frames.emplace_back(w, h, unsigned(i));
    }
    Frame& next()
    {
        turn = (turn + 1) % frames.size();
        return frames[turn];
    }
    std::vector<Frame> frames;
    std::size_t turn = 0;
};

// Exactly state.range(2) bands, on the caller and state.range(2) - 1 workers, from cold memory.
void BM_convertFrameRowsInBands(benchmark::State& state)
{
    ColdFrames cold(int(state.range(0)), int(state.range(1)));
    const Frame& first = cold.frames.front();
    const halvorn::bands::BandPolicy policy = halvorn::bands::bandPolicy();
    const int bands = int(state.range(2));
    halvorn::bands::stopBandWorkers();  // none left from a row with more
    halvorn::bands::setBandPolicy({bands - 1, 0, std::int64_t(first.destination.size()) / bands});
    state.SetLabel(std::to_string(halvorn::bands::bandCountFor(first.height, std::int64_t(first.destination.size()))) +
                   " bands, cold");
    for (auto _ : state) {
        Frame& frame = cold.next();
        halvorn::convertFrameRows(frame.source.data(), frame.destination.data(), 3 * frame.width, 4 * frame.width,
                                  frame.width, frame.height);
        benchmark::DoNotOptimize(frame.destination.data());
        benchmark::ClobberMemory();
    }
    halvorn::bands::setBandPolicy(policy);
    setBytes(state, first);
}

// One BGRA frame's memcpy from cold memory, the measure of a request's cost.
void BM_memcpyOneFrameCold(benchmark::State& state)
{
    ColdFrames cold(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        Frame& frame = cold.next();
        // The source's first bytes stand in for a BGRA frame: the copy reads as much as it writes.
        std::memcpy(frame.destination.data(), frame.source.data(), frame.source.size());
        std::memcpy(frame.destination.data() + frame.source.size(), frame.source.data(),
                    frame.destination.size() - frame.source.size());
        benchmark::DoNotOptimize(frame.destination.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, cold.frames.front());
}

// The host's same-size rasterCopy of a frame with state.range(2) copy executors beside the caller,
// from cold memory (rasters in turn, as in ColdFrames).
void BM_hostRasterCopyInBands(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const halvorn::HostRasterFuncs& host = *halvorn::host::hostParams()->funcs->rasterFuncs;
    const RECT whole{0, 0, width, height};
    std::vector<halvorn::RasterHandle> rasters(std::max<std::size_t>(4, ColdFrames::kBytesInTurn / (std::size_t(width) * height * 4)));
    std::size_t turn = 0;
    for (halvorn::RasterHandle& raster : rasters) {
        raster = host.rasterNew(&whole);
        // Touched, and each its own bytes: no copy may read a shared zero page or merged pages.
        const std::size_t bytes = std::size_t(width) * height * 4;
        for (std::size_t i = 0; i < bytes; ++i) (*raster)->pixels[i] = static_cast<std::uint8_t>(i * 7 + turn++);
    }
    halvorn::host::setRasterCopyBands(int(state.range(2)), 0);
    for (auto _ : state) {
        turn = (turn + 2) % rasters.size();
        benchmark::DoNotOptimize(host.rasterCopy(rasters[turn], rasters[(turn + 1) % rasters.size()], &whole, &whole, 0));
        benchmark::ClobberMemory();
    }
    halvorn::host::setRasterCopyBands(-1, -1);
    for (halvorn::RasterHandle raster : rasters) host.rasterDispose(raster);
    state.SetLabel(std::to_string(state.range(2)) + " copy executors, cold");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * width * height * 4);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_libyuvRGB24ToARGB(benchmark::State& state)
{
    Frame frame(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // Here each stride follows its own pointer, while convertFrameRows takes both pointers
        // first.
        libyuv::RGB24ToARGB(frame.source.data(), 3 * frame.width, frame.destination.data(), 4 * frame.width,
                            frame.width, -frame.height);
        benchmark::DoNotOptimize(frame.destination.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, frame);
}

void BM_memcpyOutputSize(benchmark::State& state)
{
    Frame frame(int(state.range(0)), int(state.range(1)));
    std::vector<std::uint8_t> input(frame.destination.size(), 1);
    for (auto _ : state) {
        std::memcpy(frame.destination.data(), input.data(), input.size());
        benchmark::DoNotOptimize(frame.destination.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, frame);
}

// The order matters: the first argument is read back as range(0), the width, and the second as
// range(1), the height.
void sizes(benchmark::internal::Benchmark* b) { b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond); }

BENCHMARK_CAPTURE(BM_convertFrameRows, best, ~0u)->Apply(sizes);
BENCHMARK_CAPTURE(BM_convertFrameRows, ssse3, unsigned(rows::cpuSsse3))->Apply(sizes);
BENCHMARK_CAPTURE(BM_convertFrameRows, plain, 0u)->Apply(sizes);
BENCHMARK(BM_libyuvRGB24ToARGB)->Apply(sizes);
BENCHMARK(BM_convertFrameRowsInBands)
    ->ArgsProduct({{1920}, {1080}, {1, 2, 3, 4, 6, 8}})
    ->ArgsProduct({{3840}, {2160}, {1, 2, 3, 4, 6, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_memcpyOutputSize)->Apply(sizes);
BENCHMARK(BM_memcpyOneFrameCold)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_hostRasterCopyInBands)
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 4}})
    ->ArgsProduct({{3840}, {2160}, {0, 1, 2, 4}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    const halvorn::bands::BandPolicy policy = halvorn::bands::defaultBandPolicy();
    std::printf("libyuv version %d; kernels on this processor: %s; band workers by default: %d\n", LIBYUV_VERSION,
                rows::setCpuFlagsMask(~0u), policy.maxWorkers);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
