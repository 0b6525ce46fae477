/*
 * Allocates host rasters and turns their pixels into hashes, raw BGRA or PNG. All the readers go
 * through topDownRow, the one place that knows the raster is stored bottom row first. The path
 * versions share writeFile, which opens and closes the file around the same functions that write
 * to an already open stream.
 */
#include "hostapp/cli/output/frame_output.h"

// The Windows build has no PNG library: there writePng answers that it cannot.
#ifndef _WIN32
#include <spng.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "hostapp/runtime/runtime.h"

namespace halvorn::cli {
namespace {

// Looked up on each call through the host's parameters, which must therefore be set up before the
// first HostRaster is made and still be there when the last one is destroyed.
const HostRasterFuncs& rasterFuncs() { return *host::hostParams()->funcs->rasterFuncs; }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
#ifndef _WIN32
struct SpngFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
#endif

std::unique_ptr<std::FILE, FileCloser> openForWriting(const std::string& path, std::string* error)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) *error = "cannot create " + path + ": " + std::strerror(errno);
    return file;
}

}  // namespace

HostRaster::HostRaster(std::int32_t width, std::int32_t height) : width_(width), height_(height)
{
    const RECT bounds{0, 0, width, height};
    handle_ = rasterFuncs().rasterNew(&bounds);
}

HostRaster::~HostRaster() { rasterFuncs().rasterDispose(handle_); }

const std::uint8_t* HostRaster::topDownRow(std::int32_t y) const
{
    // A handle is a pointer to a pointer, so it takes two steps to reach the record.
    const RasterRecord& record = **handle_;
    const std::int32_t rowBytes = record.rowBytes;
    std::uint8_t* const pixels = record.pixels;
    // In a raster 480 rows high, picture row 0 is stored row 479 and picture row 479 is stored row
    // 0. The step is the record's own rowBytes, which may be more than width * 4. Widening first
    // keeps the offset of a large raster from overflowing 32 bits.
    return pixels + static_cast<std::ptrdiff_t>(height_ - 1 - y) * rowBytes;
}

std::uint64_t hashPixels(const HostRaster& raster)
{
    // The standard FNV-1a 64-bit start value; the factor below is its prime. The XOR must come
    // before the multiplication, as the other order is FNV-1 and gives other hashes.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const std::size_t rowBytes = static_cast<std::size_t>(raster.width()) * 4;
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        const std::uint8_t* row = raster.topDownRow(y);
        for (std::size_t i = 0; i < rowBytes; ++i) hash = (hash ^ row[i]) * 0x100000001b3ull;
    }
    return hash;
}

bool writeBgraTo(const HostRaster& raster, std::FILE* file, const std::string& name, std::string* error)
{
    const std::size_t rowBytes = static_cast<std::size_t>(raster.width()) * 4;
    // Goes row by row because the rows are stored in reverse and may carry padding that must not
    // reach the output.
    for (std::int32_t y = 0; y < raster.height(); ++y)
        if (std::fwrite(raster.topDownRow(y), 1, rowBytes, file) != rowBytes) {
            *error = "cannot write " + name + ": " + std::strerror(errno);
            return false;
        }
    return true;
}

// Writes into a new file at path and closes it, reporting a failed close as a failed write.
template <class WriteTo>
bool writeFile(const HostRaster& raster, const std::string& path, std::string* error, WriteTo writeTo)
{
    auto file = openForWriting(path, error);
    if (!file || !writeTo(raster, file.get(), path, error)) return false;
    // release() gives up ownership first, so the deleter does not close the file again. When the
    // writer fails above, the deleter closes it instead.
    if (std::fclose(file.release()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool writeBgra(const HostRaster& raster, const std::string& path, std::string* error)
{
    return writeFile(raster, path, error, writeBgraTo);
}

bool writePng(const HostRaster& raster, const std::string& path, std::string* error)
{
    return writeFile(raster, path, error, writePngTo);
}

#ifdef _WIN32
// Keeps the signature of the real encoder, so callers need no platform check and simply get the
// message.
bool writePngTo(const HostRaster&, std::FILE*, const std::string& name, std::string* error)
{
    *error = "this build of halvorn-host cannot write PNG files (" + name + "); use --format bgra";
    return false;
}
#else
bool writePngTo(const HostRaster& raster, std::FILE* file, const std::string& name, std::string* error)
{
    // BGRA rows to top-down RGBA, the byte order PNG stores.
    const std::size_t rowBytes = static_cast<std::size_t>(raster.width()) * 4;
    std::vector<std::uint8_t> rgba(rowBytes * static_cast<std::size_t>(raster.height()));
    for (std::int32_t y = 0; y < raster.height(); ++y) {
        const std::uint8_t* in = raster.topDownRow(y);
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            // Red and blue change places, green and alpha stay: the bytes 10 20 30 FF become 30 20
            // 10 FF.
            out[x] = in[x + 2];
            out[x + 1] = in[x + 1];
            out[x + 2] = in[x];
            out[x + 3] = in[x + 3];
        }
    }
    std::unique_ptr<spng_ctx, SpngFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        *error = "out of memory for the PNG encoder";
        return false;
    }
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(raster.width());
    header.height = static_cast<std::uint32_t>(raster.height());
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // Each step runs only if the ones before it succeeded, so status ends up holding the first
    // error.
    int status = spng_set_png_file(context.get(), file);
    if (status == 0) status = spng_set_ihdr(context.get(), &header);
    // SPNG_FMT_PNG says that the buffer already has the layout given in the header, so its size
    // must be width * height * 4. The finalize flag also writes the closing chunk, without which
    // the PNG is incomplete.
    if (status == 0) status = spng_encode_image(context.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (status != 0) {
        *error = "cannot encode " + name + ": " + spng_strerror(status);
        return false;
    }
    context.reset();  // the encoder flushes before the file is closed
    return true;
}
#endif

}  // namespace halvorn::cli
