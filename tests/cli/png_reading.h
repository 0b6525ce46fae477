// Decoding a PNG that halvorn-host wrote, through libspng, to top-down RGBA.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace halvorn::cli::testing {

// Decodes a whole PNG into tightly packed 8-bit RGBA. ok turns true only after the last step, so
// callers check it before using pixel, which tests no bounds. At width 64, pixel(2, 1) starts at
// byte (64 + 2) * 4 = 264.
struct DecodedPng {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    const std::uint8_t* pixel(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

inline DecodedPng decodePng(const std::string& path)
{
    DecodedPng png;
    // Declared before the context, so it is closed after the context that reads from it is freed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), &spng_ctx_free);
    if (!file || !context || spng_set_png_file(context.get(), file.get()) != 0) return png;
    spng_ihdr header{};
    std::size_t size = 0;
    if (spng_get_ihdr(context.get(), &header) != 0 || spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) return png;
    png.rgba.resize(size);
    if (spng_decode_image(context.get(), png.rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) return png;
    png.width = header.width;
    png.height = header.height;
    png.ok = true;
    return png;
}

}  // namespace halvorn::cli::testing
