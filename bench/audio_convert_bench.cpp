// The sample conversions over one full window (32768 raw bytes, stereo), against libswresample
// converting the same buffer to interleaved float in the same run, and against memcpy of the output.
// swresample has no packed 24-bit format: its S24 peer converts the S32 samples that FFmpeg's
// 24-bit PCM decoder produces (the low byte zero), which is the same arithmetic.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
}

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "importer/audio/audio_handler.h"
#include "importer/audio/sample_conversion.h"

namespace {

using namespace halvorn;

// Four benchmarks are registered for each row of a table of sample types while static objects are
// initialised, before the stock main runs them. Each one sizes its buffers from the same sample
// count for its type, prepares its input ahead of the timed loop, then repeats one call over the
// whole buffer. Rates are counted in output samples and output float bytes, so the rows of one
// type compare directly. The Halvorn runs change a CPU mask that outlives them, and put it back to
// kCpuAll when they end.
constexpr std::size_t kWindowBytes = 32768;
constexpr int kChannels = 2;

struct Peer {
    std::uint32_t type;
    AVSampleFormat swrFormat;
    // May differ from the width of the type itself: the S24 row reads 4 bytes per sample here,
    // while the packed input takes 3.
    std::size_t swrWidth;  // bytes per sample of the swresample input
};

const Peer kPeers[] = {
    {sampleU8, AV_SAMPLE_FMT_U8, 1},   {sampleS16, AV_SAMPLE_FMT_S16, 2}, {sampleS24, AV_SAMPLE_FMT_S32, 4},
    {sampleS32, AV_SAMPLE_FMT_S32, 4}, {sampleF32, AV_SAMPLE_FMT_FLT, 4}, {sampleF64, AV_SAMPLE_FMT_DBL, 8},
};

std::vector<std::uint8_t> randomBytes(std::size_t n)
{
    // The seed is fixed, so equal lengths give equal bytes and runs can be compared with each
    // other.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Float inputs finite and within [-1, 1), as real audio is.
std::vector<std::uint8_t> floatInput(std::uint32_t type, std::size_t values)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> signal(-1.0, 1.0);
    std::vector<std::uint8_t> bytes(values * (type == sampleF64 ? 8 : 4));
    for (std::size_t i = 0; i < values; ++i) {
        if (type == sampleF64) {
            const double v = signal(random);
            // Copying the bytes avoids writing a double through a pointer into a byte buffer,
            // which would break the aliasing rules.
            std::memcpy(bytes.data() + i * 8, &v, 8);
        } else {
            const float v = static_cast<float>(signal(random));
            std::memcpy(bytes.data() + i * 4, &v, 4);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> inputFor(std::uint32_t type, std::size_t values, std::size_t width)
{
    // Random bits read as floating point would include NaNs, infinities and denormals; for the
    // integer types each bit pattern is a valid sample.
    if (type == sampleF32 || type == sampleF64) return floatInput(type, values);
    return randomBytes(values * width);
}

// Dividing by a whole stereo frame first drops a partial one at the end. S24 gives 32768 / 6 =
// 5461 frames, so 10922 samples with 2 bytes unused; S16 gives 8192 frames, so 16384 samples.
std::size_t valuesOf(std::uint32_t type) { return (kWindowBytes / (sampleWidth(type) * kChannels)) * kChannels; }

void convertHalvorn(benchmark::State& state, std::uint32_t type, unsigned cpuMask)
{
    // Set before conversionFor is called and before the loop, so the mask is in force for both the
    // choice of function and its calls.
    setConversionCpuMask(cpuMask);
    const std::size_t values = valuesOf(type);
    const std::vector<std::uint8_t> raw = inputFor(type, values, sampleWidth(type));
    std::vector<float> out(values);
    const ConvertSamplesFn convert = conversionFor(type);
    for (auto _ : state) {
        convert(raw.data(), out.data(), values);
        // Together with ClobberMemory this makes the compiler treat the output as read, so it
        // cannot drop the repeated writes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Without this, a run with mask 0 would leave its mask to the benchmarks that follow in the
    // process.
    setConversionCpuMask(kCpuAll);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values));
    // Output bytes, not input: U8 turns 32768 raw bytes into 131072 bytes of float.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values * sizeof(float)));
}

struct SwrDeleter {
    // swr_free wants the address of a pointer, which it sets to null; the by-value parameter
    // supplies one.
    void operator()(SwrContext* context) const { swr_free(&context); }
};

void convertSwresample(benchmark::State& state, const Peer& peer)
{
    const std::size_t values = valuesOf(peer.type);
    const int frames = static_cast<int>(values / kChannels);
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, kChannels);
    SwrContext* raw = nullptr;
    // Layout and rate are the same on both sides, so only the sample format changes and no mixing
    // or resampling is timed. A failed allocation stops the test before swr_init sees the context.
    if (swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, 48000, &layout, peer.swrFormat, 48000, 0, nullptr) < 0 ||
        swr_init(raw) < 0) {
        state.SkipWithError("swresample refused the conversion");
        // The unique_ptr does not own the context yet, so this path frees it by hand; swr_free
        // accepts a null context.
        swr_free(&raw);
        return;
    }
    std::unique_ptr<SwrContext, SwrDeleter> swr(raw);
    const std::vector<std::uint8_t> input = inputFor(peer.type == sampleS24 ? sampleS32 : peer.type, values, peer.swrWidth);
    std::vector<float> out(values);
    for (auto _ : state) {
        // swr_convert takes arrays of plane pointers; interleaved formats use just the first
        // entry.
        const std::uint8_t* in[] = {input.data()};
        std::uint8_t* outPlanes[] = {reinterpret_cast<std::uint8_t*>(out.data())};
        // Both counts are samples per channel, hence frames and not values.
        const int converted = swr_convert(swr.get(), outPlanes, frames, in, frames);
        benchmark::DoNotOptimize(converted);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values * sizeof(float)));
}

void copyOutput(benchmark::State& state, std::uint32_t type)
{
    const std::size_t values = valuesOf(type);
    const std::vector<float> source(values, 0.25f);
    std::vector<float> out(values);
    for (auto _ : state) {
        std::memcpy(out.data(), source.data(), values * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values * sizeof(float)));
}

const char* typeName(std::uint32_t type)
{
    switch (type) {
    case sampleU8: return "U8";
    case sampleS16: return "S16";
    case sampleS24: return "S24";
    case sampleS32: return "S32";
    case sampleF32: return "F32";
    case sampleF64: return "F64";
    default: return "?";
    }
}

// The initialiser exists for its side effect, and its value is unused. kPeers must stay above it,
// since statics in one source file are initialised in order.
const int kRegistered = [] {
    for (const Peer& peer : kPeers) {
        const std::string name = typeName(peer.type);
        benchmark::RegisterBenchmark(("Halvorn/" + name).c_str(), convertHalvorn, peer.type, kCpuAll);
        benchmark::RegisterBenchmark(("HalvornPlain/" + name).c_str(), convertHalvorn, peer.type, 0u);
        benchmark::RegisterBenchmark(("Swresample/" + name).c_str(), convertSwresample, peer);
        benchmark::RegisterBenchmark(("Memcpy/" + name).c_str(), copyOutput, peer.type);
    }
    benchmark::AddCustomContext("swresample", LIBSWRESAMPLE_IDENT);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
