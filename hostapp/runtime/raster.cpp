// Rasters: BGRA pixels, row 0 the bottom row of the picture. rasterCopy scales with libswscale:
// libyuv is faster, but its scalers darken flat areas (white 255 becomes 253), which a host must not.
// The Windows build has no FFmpeg: there raster_scale_win32.cpp scales.
#ifndef _WIN32
extern "C" {
#include <libswscale/swscale.h>
}
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "hostapp/runtime/internal.h"

namespace halvorn::host {
namespace {

std::atomic<long> gLiveRasters{0};

// libswscale's vector loads read up to 16 bytes past the last pixel of a narrow picture; the
// slack after the last row keeps those reads inside the allocation.
constexpr std::size_t kScalerSlack = 64;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

#ifndef _WIN32
struct ScalerDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
#endif

// The handle is the address of `master`, which points at `record`.
struct RasterBlock {
    RasterRecord* master = nullptr;
    RasterRecord record{};
    std::unique_ptr<std::uint8_t, FreeDeleter> pixels;
};
static_assert(offsetof(RasterBlock, master) == 0);

RasterBlock* blockOf(RasterHandle raster) { return reinterpret_cast<RasterBlock*>(raster); }

std::int64_t widthOf(const RECT& r) { return std::int64_t{r.right} - r.left; }
std::int64_t heightOf(const RECT& r) { return std::int64_t{r.bottom} - r.top; }

RasterHandle rasterNew(const RECT* boundsArg)
{
    if (boundsArg == nullptr) return nullptr;
    const RECT bounds = *boundsArg;
    const std::int64_t width = widthOf(bounds);
    const std::int64_t height = heightOf(bounds);
    constexpr std::int64_t kMaxRowBytes = INT32_MAX;
    if (width <= 0 || height <= 0 || width * 4 > kMaxRowBytes) return nullptr;
    const std::int64_t rowBytes = width * 4;
    if (height > PTRDIFF_MAX / rowBytes) return nullptr;
    if (detail::injectedFailure(HostCall::rasterNew)) return nullptr;

    std::unique_ptr<RasterBlock> block(new (std::nothrow) RasterBlock);
    if (!block) return nullptr;
    block->pixels.reset(static_cast<std::uint8_t*>(
        std::calloc(1, static_cast<std::size_t>(height) * static_cast<std::size_t>(rowBytes) + kScalerSlack)));
    if (!block->pixels) return nullptr;
    block->record.bounds = bounds;
    block->record.rowBytes = static_cast<std::int32_t>(rowBytes);
    block->record.pixels = block->pixels.get();
    block->master = &block->record;
    gLiveRasters.fetch_add(1, std::memory_order_relaxed);
    return &block.release()->master;
}

void rasterDispose(RasterHandle raster)
{
    if (raster == nullptr) return;
    delete blockOf(raster);
    gLiveRasters.fetch_sub(1, std::memory_order_relaxed);
}

// A rectangle of a raster as the scaler sees it: its bottom picture row first, rows going up.
// Both sides of a copy use the same bottom-up order, so the picture keeps its orientation.
struct Plane {
    std::uint8_t* first;
    std::ptrdiff_t stride;
    int width;
    int height;
};

bool planeOf(RasterHandle raster, const RECT* rectArg, Plane* plane)
{
    if (raster == nullptr || *raster == nullptr || rectArg == nullptr) return false;
    const RasterRecord& record = **raster;
    const RECT bounds = record.bounds;
    const RECT rect = *rectArg;
    std::uint8_t* const pixels = record.pixels;
    const std::int32_t rowBytes = record.rowBytes;
    if (pixels == nullptr) return false;
    if (rect.left < bounds.left || rect.top < bounds.top || rect.right > bounds.right ||
        rect.bottom > bounds.bottom || widthOf(rect) <= 0 || heightOf(rect) <= 0)
        return false;
    const std::ptrdiff_t row = std::ptrdiff_t{bounds.bottom} - rect.bottom;
    const std::ptrdiff_t column = std::ptrdiff_t{rect.left} - bounds.left;
    *plane = Plane{pixels + row * rowBytes + column * 4, rowBytes, static_cast<int>(widthOf(rect)),
                   static_cast<int>(heightOf(rect))};
    return true;
}

void copyRows(const Plane& src, const Plane& dst)
{
    const std::size_t bytes = static_cast<std::size_t>(src.width) * 4;
    for (int y = 0; y < src.height; ++y) std::memcpy(dst.first + y * dst.stride, src.first + y * src.stride, bytes);
}

// Area averaging as soon as either direction shrinks, bilinear otherwise. Each thread keeps its
// scaler for the next copy of the same geometry (a frame run asks the same size again and again).
bool scale(const Plane& from, const Plane& to)
{
#ifdef _WIN32
    return detail::scaleBgra(from.first, from.stride, from.width, from.height, to.first, to.stride, to.width, to.height);
#else
    thread_local std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    const bool shrinks = to.width < from.width || to.height < from.height;
    SwsContext* context = sws_getCachedContext(scaler.release(), from.width, from.height, AV_PIX_FMT_BGRA, to.width,
                                               to.height, AV_PIX_FMT_BGRA, shrinks ? SWS_AREA : SWS_BILINEAR, nullptr,
                                               nullptr, nullptr);
    scaler.reset(context);
    if (context == nullptr) return false;
    const std::uint8_t* const source[4] = {from.first, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {static_cast<int>(from.stride), 0, 0, 0};
    std::uint8_t* const target[4] = {to.first, nullptr, nullptr, nullptr};
    const int targetStride[4] = {static_cast<int>(to.stride), 0, 0, 0};
    return sws_scale(context, source, sourceStride, 0, from.height, target, targetStride) == to.height;
#endif
}

std::int32_t rasterCopy(RasterHandle src, RasterHandle dst, const RECT* srcRect, const RECT* dstRect,
                        std::int32_t mode)
{
    Plane from{};
    Plane to{};
    if (mode != 0 || !planeOf(src, srcRect, &from) || !planeOf(dst, dstRect, &to)) return rasterCopyBadArgument;

    // A copy within one raster may overlap: read the source through a private copy.
    std::unique_ptr<std::uint8_t, FreeDeleter> staging;
    if (src == dst) {
        staging.reset(static_cast<std::uint8_t*>(std::malloc(
            static_cast<std::size_t>(from.width) * 4 * static_cast<std::size_t>(from.height) + kScalerSlack)));
        if (!staging) return rasterCopyFailed;
        const Plane copy{staging.get(), std::ptrdiff_t{from.width} * 4, from.width, from.height};
        copyRows(from, copy);
        from = copy;
    }

    if (from.width == to.width && from.height == to.height) {
        const Plane* planes[2] = {&from, &to};
        const auto copyBand = [](void* context, int first, int end) {
            const Plane* const* both = static_cast<const Plane* const*>(context);
            const Plane& source = *both[0];
            const Plane& target = *both[1];
            copyRows(Plane{source.first + first * source.stride, source.stride, source.width, end - first},
                     Plane{target.first + first * target.stride, target.stride, target.width, end - first});
        };
        detail::copyInBands(from.height, std::int64_t{from.width} * 4 * from.height, copyBand, planes);
        return rasterCopyDone;
    }
    return scale(from, to) ? rasterCopyDone : rasterCopyFailed;
}

}  // namespace

long liveRasterCount() { return gLiveRasters.load(std::memory_order_relaxed); }

namespace detail {
HostRasterFuncs makeRasterFuncs()
{
    return HostRasterFuncs{&rasterNew, &rasterCopy, &rasterDispose};
}
}  // namespace detail

}  // namespace halvorn::host
