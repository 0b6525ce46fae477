// Writing a delivered frame: a host raster (BGRA, row 0 the bottom of the picture) turned into
// top-down pictures on disk, and a hash of its pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "importer/host/services.h"

namespace halvorn::cli {

// Owns one host raster of the given size (rasterNew / rasterDispose).
class HostRaster {
public:
    HostRaster(std::int32_t width, std::int32_t height);
    ~HostRaster();
    HostRaster(const HostRaster&) = delete;
    HostRaster& operator=(const HostRaster&) = delete;

    RasterHandle handle() const { return handle_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // The row at picture row y counted from the top.
    const std::uint8_t* topDownRow(std::int32_t y) const;

private:
    RasterHandle handle_;
    std::int32_t width_;
    std::int32_t height_;
};

// FNV-1a 64 of the BGRA pixels, top row first: the same on every build and machine.
std::uint64_t hashPixels(const HostRaster& raster);

// A PNG (RGBA, through libspng) or the raw top-down BGRA bytes. False, with *error set, on failure.
bool writePng(const HostRaster& raster, const std::string& path, std::string* error);
bool writeBgra(const HostRaster& raster, const std::string& path, std::string* error);
// The same into an open file (standard output); name is what messages call it.
bool writePngTo(const HostRaster& raster, std::FILE* file, const std::string& name, std::string* error);
bool writeBgraTo(const HostRaster& raster, std::FILE* file, const std::string& name, std::string* error);

}  // namespace halvorn::cli
