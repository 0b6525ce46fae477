// convertFrameRows against libyuv's RGB24ToARGB with the same vertical flip (negative height) and
// against memcpy of the output size, at 1080p and 2160p, in one run. Each kernel the processor
// has is measured on its own through the mask hook.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "importer/streams/convert_frame_rows.h"
#include "importer/streams/streams.h"

namespace {

namespace rows = halvorn::frame_rows;

// Each benchmark builds a Frame from its two size arguments, repeats one whole-image call on it
// and reports through setBytes, so all of them count output bytes and images alike. A Frame owns
// both buffers, 3 bytes per pixel in and 4 out, with no padding between rows. The kernel mask
// lives outside the benchmarks: each convertFrameRows run sets it before its loop and resets it to
// ~0u afterwards.
struct Frame {
    Frame(int w, int h) : width(w), height(h), source(std::size_t(w) * h * 3), destination(std::size_t(w) * h * 4)
    {
        // A fixed pattern that wraps at 256: byte 37 is 259, stored as 3.
        for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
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
BENCHMARK(BM_memcpyOutputSize)->Apply(sizes);

}  // namespace

int main(int argc, char** argv)
{
    // Printed to standard output ahead of the report, so a reader that parses that stream meets
    // this line first. The call also leaves the full mask in force.
    std::printf("libyuv version %d; kernels on this processor: %s\n", LIBYUV_VERSION,
                rows::setCpuFlagsMask(~0u));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
