// What a picture decoded ahead costs on its way into the host's surface, at 1080p and 2160p in one
// run: the row copier (bands on libswscale's slice threads) against a plain memcpy of the same
// rows, and the surface-storage swap against copying the picture into the locked surface.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/src/com/surface.h"
#include "platform/src/engine/convert/row_copier.h"
#include "platform/src/engine/picture_layout.h"

namespace {

using namespace platform_impl;

// A picture as the workers leave it: surfacePitch rows and the converter's slack.
struct Picture {
    Picture(int w, int h)
        : width(w), height(h), pitch(surfacePitch(static_cast<std::uint32_t>(w))),
          rows(pictureBytes(pitch, static_cast<std::size_t>(h)))
    {
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * 3; }
    int width;
    int height;
    std::ptrdiff_t pitch;
    std::vector<std::uint8_t> rows;
};

void setRates(benchmark::State& state, const Picture& picture)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(picture.rowBytes()) * picture.height);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The serial worker's take(): a queued picture copied out to the caller's rows.
void BM_rowCopier(benchmark::State& state)
{
    const Picture picture(int(state.range(0)), int(state.range(1)));
    std::vector<std::uint8_t> dst(picture.rows.size());
    RowCopier copier;
    for (auto _ : state) {
        copier.copy(picture.rows.data(), dst.data(), picture.pitch, picture.rowBytes(), picture.height);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    setRates(state, picture);
}

void BM_rowMemcpy(benchmark::State& state)
{
    const Picture picture(int(state.range(0)), int(state.range(1)));
    std::vector<std::uint8_t> dst(picture.rows.size());
    for (auto _ : state) {
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(dst.data() + y * picture.pitch, picture.rows.data() + y * picture.pitch, picture.rowBytes());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    setRates(state, picture);
}

struct SurfaceRelease {
    void operator()(IDirectDrawSurface* surface) const { surface->Release(); }
};
using SurfacePtr = std::unique_ptr<IDirectDrawSurface, SurfaceRelease>;

SurfacePtr makeSurface(const Picture& picture)
{
    IDirectDrawSurface* surface = nullptr;
    if (createSurface(static_cast<DWORD>(picture.width), static_cast<DWORD>(picture.height), &surface) != DD_OK)
        return nullptr;
    return SurfacePtr(surface);
}

// The side-by-side worker's picture handed to an Update of the whole surface: its storage swapped
// with the surface's (the surface's old storage becomes the worker's spare).
void BM_surfaceSwap(benchmark::State& state)
{
    Picture picture(int(state.range(0)), int(state.range(1)));
    const SurfacePtr surface = makeSurface(picture);
    if (!surface) return state.SkipWithError("no surface");
    for (auto _ : state) {
        if (!exchangeSurfacePixels(surface.get(), picture.rows)) return state.SkipWithError("not swapped");
        benchmark::DoNotOptimize(picture.rows.data());
        benchmark::ClobberMemory();
    }
    setRates(state, picture);
}

// What the swap saves: the same picture copied into the locked surface.
void BM_surfaceCopy(benchmark::State& state)
{
    const Picture picture(int(state.range(0)), int(state.range(1)));
    const SurfacePtr surface = makeSurface(picture);
    if (!surface) return state.SkipWithError("no surface");
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return state.SkipWithError("not locked");
    auto* dst = static_cast<std::uint8_t*>(desc.lpSurface);
    for (auto _ : state) {
        std::memcpy(dst, picture.rows.data(), static_cast<std::size_t>(picture.pitch) * picture.height);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    surface->Unlock(nullptr);
    setRates(state, picture);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_rowCopier)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_rowMemcpy)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_surfaceSwap)->Apply(sizes)->UseRealTime();
BENCHMARK(BM_surfaceCopy)->Apply(sizes)->UseRealTime();

BENCHMARK_MAIN();
