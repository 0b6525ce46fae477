#include "importer/streams/convert_frame_rows.h"

#include <atomic>
#include <cassert>
#include <cstddef>

#include "importer/bands/band_pool.h"
#include "importer/streams/streams.h"

namespace halvorn {
namespace frame_rows {
namespace {

constexpr RowKernel kPlain{nullptr, 1, "plain"};
constexpr RowKernel kSsse3{convertBlocksSsse3, 16, "ssse3"};
constexpr RowKernel kAvx2{convertBlocksAvx2, 32, "avx2"};

const RowKernel* chooseKernel(unsigned flags)
{
    // The wider kernel is tested first, because processors with AVX2 have SSSE3 as well and would
    // otherwise never get it.
    if ((flags & cpuAvx2) != 0) return &kAvx2;
    if ((flags & cpuSsse3) != 0) return &kSsse3;
    return &kPlain;
}

std::atomic<const RowKernel*>& activeKernel()
{
    // Detection runs on the first call only, and the language makes this initialization safe when
    // several threads arrive together.
    static std::atomic<const RowKernel*> kernel{chooseKernel(detectedCpuFlags())};
    return kernel;
}

// The one place where row tails are handled: whole blocks through the kernel, the rest plain.
inline void convertRow(const RowKernel& kernel, const std::uint8_t* source, std::uint8_t* destination,
                       std::int32_t width)
{
    std::int32_t done = 0;
    if (kernel.convertBlocks != nullptr) {
        // A width of 100 with 32-pixel blocks gives done = 96; the last 4 pixels then start at
        // source byte 288 and destination byte 384. A width of 20 gives 0, and the whole row goes
        // through the plain loop.
        done = width - width % kernel.blockPixels;
        if (done > 0) kernel.convertBlocks(source, destination, done);
    }
    if (done < width) convertRowPlain(source + 3 * std::ptrdiff_t{done}, destination + 4 * std::ptrdiff_t{done},
                                      width - done);
}

// Rows first to end (exclusive) of a picture: source rows sourceStride apart from source, each to
// the destination row lastRow + y x destinationStride.
void convertRowRange(const RowKernel& kernel, const std::uint8_t* source, std::uint8_t* lastRow,
                     std::ptrdiff_t sourceStride, std::ptrdiff_t destinationStride, std::int32_t width,
                     std::int32_t first, std::int32_t end)
{
    const std::uint8_t* sourceRow = source + first * sourceStride;
    std::uint8_t* destinationRow = lastRow + first * destinationStride;
    for (std::int32_t y = first; y < end; ++y) {
        convertRow(kernel, sourceRow, destinationRow, width);
        sourceRow += sourceStride;
        destinationRow += destinationStride;
    }
}

}  // namespace

void convertRowPlain(const std::uint8_t* source, std::uint8_t* destination, std::int32_t width)
{
    assert(width >= 0);
    for (std::int32_t x = 0; x < width; ++x) {
        destination[0] = source[0];
        destination[1] = source[1];
        destination[2] = source[2];
        destination[3] = 255;
        source += 3;
        destination += 4;
    }
}

const char* setCpuFlagsMask(unsigned mask)
{
    // The mask is applied to freshly detected flags, so a later ~0u undoes an earlier restriction.
    const RowKernel* kernel = chooseKernel(detectedCpuFlags() & mask);
    activeKernel().store(kernel, std::memory_order_release);
    return kernel->name;
}

const char* activeKernelName() { return activeKernel().load(std::memory_order_acquire)->name; }

}  // namespace frame_rows

void convertFrameRows(const std::uint8_t* source, std::uint8_t* destination, std::int32_t sourcePitch,
                      std::int32_t destinationRowBytes, std::int32_t width, std::int32_t height)
{
    if (height <= 0 || width <= 0 || source == nullptr || destination == nullptr) return;
    const frame_rows::RowKernel& kernel = *frame_rows::activeKernel().load(std::memory_order_acquire);

    // The flip, once: start at the raster's last row and walk back. Offsets are ptrdiff_t so that
    // (height - 1) x row bytes cannot overflow 32 bits for any int32 height and pitch.
    const std::ptrdiff_t sourceStride = sourcePitch;
    const std::ptrdiff_t destinationStride = -std::ptrdiff_t{destinationRowBytes};
    std::uint8_t* const lastRow = destination + std::ptrdiff_t{height - 1} * destinationRowBytes;

    // Bands of whole rows, each written by one thread: the bytes are those of one pass. A band
    // takes copies of the pointers and strides, and the single pass is a plain call: with these
    // locals captured by reference and handed to the workers, the single pass at 1080p took 166-176
    // instead of 134-153 us.
    const int bands = bands::bandCountFor(height, std::int64_t{width} * 4 * height);
    if (bands == 1) {
        frame_rows::convertRowRange(kernel, source, lastRow, sourceStride, destinationStride, width, 0, height);
        return;
    }
    auto convertBand = [&kernel, source, lastRow, sourceStride, destinationStride, width, height,
                        bands](int band) noexcept {
        const auto rowOf = [height, bands](int b) {
            return static_cast<std::int32_t>(std::int64_t{height} * b / bands);
        };
        frame_rows::convertRowRange(kernel, source, lastRow, sourceStride, destinationStride, width, rowOf(band),
                                    rowOf(band + 1));
    };
    bands::runBands(bands, convertBand);
}

}  // namespace halvorn
