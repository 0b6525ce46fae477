// One file as a host drives it: opened, asked about, read and closed through xImportEntry with the
// host runtime's parameters. Used by the reliability tests and the fuzz targets.
//
// Header-only on purpose: the support library is linked before the importer, so an out-of-line
// caller of xImportEntry in it would leave the symbol unresolved.
//
// Threading: a PluginSession is used by one thread at a time; sessions on different threads are
// independent (the host's rule: one selector per file at a time). On the process's main thread
// the commands go through the worker, so start the plug-in first (PluginSession::startup).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/entry/entry.h"
#include "importer/host/records.h"
#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "importer/host/services.h"

namespace halvorn_test {

class PluginSession {
public:
    static std::int32_t startup()
    {
        halvorn::StartupRecord record{};
        return xImportEntry(halvorn::selStartup, halvorn::host::hostParams(), arg(&record), 0);
    }
    static std::int32_t shutdown() { return xImportEntry(halvorn::selShutdown, halvorn::host::hostParams(), 0, 0); }

    // Opens the file (a UTF-16 path as the host passes it); the answer is in openResult.
    explicit PluginSession(std::u16string path) : path_(std::move(path))
    {
        halvorn::OpenFileRecord record{};
        record.filePath = path_.c_str();
        openResult = xImportEntry(halvorn::selOpenFile, halvorn::host::hostParams(), arg(&slot_), arg(&record));
    }
    explicit PluginSession(const std::string& utf8Path) : PluginSession(halvorn::host::toUtf16(utf8Path)) {}
    ~PluginSession() { close(); }
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    bool isOpen() const { return slot_.fileRef != nullptr; }
    halvorn::InstanceHandle handle() const { return slot_.fileRef; }

    std::int32_t info(halvorn::FileInfoRecord& out) const
    {
        halvorn::InfoRequest request{};
        request.fileRef = slot_.fileRef;
        return xImportEntry(halvorn::selGetInfo, halvorn::host::hostParams(), arg(&request), arg(&out));
    }

    // Requests the frame at frameTime into a new width x height host raster. When topDown is given
    // and the request succeeded, it receives the picture top row first, 4 bytes a pixel (BGRA).
    // A raster the host cannot make is answered with resMemoryError, as the plug-in would.
    std::int32_t frame(std::int32_t frameTime, int width, int height, std::vector<std::uint8_t>* topDown = nullptr,
                       std::uint8_t frameFlags = 0) const
    {
        const halvorn::HostRasterFuncs& raster = *halvorn::host::hostParams()->funcs->rasterFuncs;
        const RECT bounds{0, 0, width, height};
        const halvorn::RasterHandle destination = raster.rasterNew(&bounds);
        if (destination == nullptr) return halvorn::resMemoryError;
        halvorn::FrameRequest request{};
        request.destWidth = width;
        request.destHeight = height;
        request.frameFlags = frameFlags;
        request.frameTime = frameTime;
        request.destRaster = destination;
        const std::int32_t result = xImportEntry(halvorn::selGetFrame, halvorn::host::hostParams(), arg(slot_.fileRef),
                                                 arg(&request));
        if (topDown != nullptr && result == halvorn::resNoError) {
            const halvorn::RasterRecord& pixels = **destination;
            const std::size_t rowBytes = std::size_t(width) * 4;
            topDown->resize(rowBytes * std::size_t(height));
            for (int y = 0; y < height; ++y)  // raster row 0 is the bottom of the picture
                std::copy_n(pixels.pixels + std::ptrdiff_t(height - 1 - y) * pixels.rowBytes, rowBytes,
                            topDown->begin() + std::ptrdiff_t(y) * std::ptrdiff_t(rowBytes));
        }
        raster.rasterDispose(destination);
        return result;
    }

    // Imports count frames at position into channels (resized to count each; one buffer per
    // entry, so pass at least the reported channel count).
    std::int32_t audio(std::int64_t position, std::uint32_t count, std::vector<std::vector<float>>& channels) const
    {
        std::vector<float*> buffers;
        for (auto& channel : channels) {
            channel.assign(count, -9.0f);
            buffers.push_back(channel.data());
        }
        halvorn::AudioRequest request{};
        request.position = position;
        request.frameCount = count;
        request.channelBuffers = buffers.data();
        return xImportEntry(halvorn::selImportAudio, halvorn::host::hostParams(), arg(slot_.fileRef), arg(&request));
    }

    // Closes the file if it is open; a second close is a no-op answering resNoError.
    std::int32_t close()
    {
        if (slot_.fileRef == nullptr) return halvorn::resNoError;
        halvorn::FileRefSlot slot{slot_.fileRef};
        const std::int32_t result =
            xImportEntry(halvorn::selCloseFile, halvorn::host::hostParams(), arg(&slot), arg(slot_.fileRef));
        slot_.fileRef = nullptr;
        return result;
    }

    std::int32_t openResult = -1;

private:
    static std::intptr_t arg(const void* pointer) { return reinterpret_cast<std::intptr_t>(pointer); }

    std::u16string path_;
    halvorn::FileRefSlot slot_{};
};

}  // namespace halvorn_test
