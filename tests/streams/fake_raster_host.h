// The host's raster functions as fakes the test controls: rasterNew makes a raster of the asked
// size (or fails on request), rasterCopy records its arguments and copies the source's rows into
// the destination when the sizes agree, rasterDispose records the handle. Installed through
// rememberHostFuncs for the life of the object; one at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "importer/host/host_services.h"
#include "importer/host/services.h"

namespace streams_test {

struct FakeRaster {
    FakeRaster(const RECT& bounds, std::uint8_t fill)
    {
        const int width = bounds.right - bounds.left;
        const int height = bounds.bottom - bounds.top;
        pixels.assign(std::size_t(width) * height * 4, fill);
        record.bounds = bounds;
        record.rowBytes = width * 4;
        record.pixels = pixels.data();
        pointer = &record;
    }
    halvorn::RasterHandle handle() { return &pointer; }
    halvorn::RasterRecord record{};
    halvorn::RasterRecord* pointer;
    std::vector<std::uint8_t> pixels;
};

struct CopyCall {
    halvorn::RasterHandle source;
    halvorn::RasterHandle destination;
    RECT sourceRect;
    RECT destinationRect;
    std::int32_t mode;
};

class FakeRasterHost {
public:
    FakeRasterHost()
    {
        current() = this;
        // Static tables: the importer keeps the pointer after this object is gone.
        static halvorn::HostRasterFuncs funcs{&rasterNew, &rasterCopy, &rasterDispose};
        static halvorn::HostFuncs hostFuncs{};
        static halvorn::HostParams params{};
        hostFuncs.rasterFuncs = &funcs;
        params.funcs = &hostFuncs;
        halvorn::rememberHostFuncs(&params);
    }
    ~FakeRasterHost() { current() = nullptr; }
    FakeRasterHost(const FakeRasterHost&) = delete;
    FakeRasterHost& operator=(const FakeRasterHost&) = delete;

    bool failNew = false;
    std::int32_t copyAnswer = 0;  // non-zero: rasterCopy refuses with it and touches nothing
    std::vector<RECT> created;
    std::vector<CopyCall> copies;
    std::vector<halvorn::RasterHandle> disposed;
    std::vector<std::unique_ptr<FakeRaster>> rasters;

    FakeRaster* rasterOf(halvorn::RasterHandle handle)
    {
        for (auto& raster : rasters)
            if (raster->handle() == handle) return raster.get();
        return nullptr;
    }

private:
    static FakeRasterHost*& current()
    {
        static FakeRasterHost* host = nullptr;
        return host;
    }
    static halvorn::RasterHandle rasterNew(const RECT* bounds)
    {
        if (current() == nullptr) return nullptr;
        FakeRasterHost& host = *current();
        host.created.push_back(*bounds);
        if (host.failNew) return nullptr;
        host.rasters.push_back(std::make_unique<FakeRaster>(*bounds, 0x5C));
        return host.rasters.back()->handle();
    }
    static std::int32_t rasterCopy(halvorn::RasterHandle source, halvorn::RasterHandle destination, const RECT* sourceRect,
                                   const RECT* destinationRect, std::int32_t mode)
    {
        if (current() == nullptr) return -1;
        FakeRasterHost& host = *current();
        host.copies.push_back({source, destination, *sourceRect, *destinationRect, mode});
        if (host.copyAnswer != 0) return host.copyAnswer;
        halvorn::RasterRecord* from = *source;
        halvorn::RasterRecord* to = *destination;
        const int rows = std::min(from->bounds.bottom, to->bounds.bottom);
        const int bytes = 4 * std::min(from->bounds.right, to->bounds.right);
        for (int y = 0; y < rows; ++y)
            std::memcpy(to->pixels + std::ptrdiff_t(y) * to->rowBytes, from->pixels + std::ptrdiff_t(y) * from->rowBytes,
                        bytes);
        return 0;
    }
    static void rasterDispose(halvorn::RasterHandle raster)
    {
        if (current() != nullptr) current()->disposed.push_back(raster);
    }
};

}  // namespace streams_test
