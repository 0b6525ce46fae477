#include <algorithm>
#include <cstdint>

#include "importer/host/host_services.h"
#include "importer/host/results.h"
#include "importer/host/services.h"
#include "importer/streams/streams.h"

namespace halvorn {
namespace {

constexpr std::uint8_t kUpdateContinuously = 0x08;

std::int32_t rectWidth(const RECT& rect) { return rect.right - rect.left; }
std::int32_t rectHeight(const RECT& rect) { return rect.bottom - rect.top; }

}  // namespace

std::int32_t getFrame(InstanceHandle handle, FrameRequest* request)
{
    if (handle == nullptr || *handle == nullptr || request == nullptr) return resMemoryError;
    LocalRec& rec = **handle;
    const RasterHandle destRaster = request->destRaster;
    const HostRasterFuncs* host = hostRasterFuncs();
    if (destRaster == nullptr || host == nullptr || host->rasterNew == nullptr || host->rasterCopy == nullptr)
        return resMemoryError;
    if (rec.hasVideo == 0 || rec.ddStream == nullptr || rec.surface == nullptr || rec.videoMultiStream == nullptr)
        return resBadFile;
    // The frame time counts in the scale the information reported for this file.
    const std::int32_t scale = videoTimeBase(rec).scale;
    if (scale <= 0) return resBadFile;

    DDSURFACEDESC desc{};
    desc.dwSize = kSurfaceDescSize;
    rec.ddStream->GetFormat(&desc, nullptr, nullptr, nullptr);
    const RECT sourceRect{0, 0, static_cast<LONG>(desc.dwWidth), static_cast<LONG>(desc.dwHeight)};
    const RECT destRect{0, 0, request->destWidth, request->destHeight};

    const std::int32_t index = request->frameTime / scale;
    // A record's first request always seeks: a fresh stream's position is not frame 0 for sure.
    const bool follows = rec.ddSample != nullptr && std::int64_t{index} == std::int64_t{rec.lastFrameIndex} + 1;
    if (!follows && FAILED(rec.videoMultiStream->Seek(frameSeekTime(rec, index))))
        return resReadFailed;
    rec.lastFrameIndex = index;

    if (rec.ddSample == nullptr) {
        IDirectDrawStreamSample* sample = nullptr;
        if (FAILED(rec.ddStream->CreateSample(rec.surface, &sourceRect, DDSFF_PROGRESSIVERENDER, &sample)) ||
            sample == nullptr)
            return resReadFailed;
        rec.ddSample = sample;
    }

    // With DDLOCK_WAIT a lock returns only once no blit still writes the surface, so Update starts
    // on an idle surface; the pair takes nothing else, and its statuses change nothing.
    rec.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    rec.surface->Unlock(&desc);

    const DWORD updateFlags = (request->frameFlags & kUpdateContinuously) != 0 ? SSUPDATE_CONTINUOUS : 0;
    // Anything but S_OK (a decode failure, MS_S_ENDOFSTREAM) means the surface holds no new frame.
    if (rec.ddSample->Update(updateFlags, nullptr, nullptr, 0) != S_OK) return resReadFailed;
    if (FAILED(rec.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return resReadFailed;

    if (rec.frameRaster == nullptr) rec.frameRaster = host->rasterNew(&sourceRect);
    RasterRecord* raster = rec.frameRaster != nullptr ? *rec.frameRaster : nullptr;
    if (raster == nullptr || raster->pixels == nullptr || desc.lpSurface == nullptr) {
        rec.surface->Unlock(&desc);
        return raster == nullptr || raster->pixels == nullptr ? resMemoryError : resReadFailed;
    }
    // The raster was sized by the first request; never write beyond it, whatever the lock says.
    const RECT bounds = raster->bounds;
    const std::int32_t width = std::min(static_cast<std::int32_t>(desc.dwWidth), rectWidth(bounds));
    const std::int32_t height = std::min(static_cast<std::int32_t>(desc.dwHeight), rectHeight(bounds));
    convertFrameRows(static_cast<const std::uint8_t*>(desc.lpSurface), raster->pixels, desc.lPitch, raster->rowBytes,
                     width, height);

    // A copy the host refuses (an empty destination rectangle, one beyond its raster) delivers
    // nothing, and must not be reported as a delivered frame.
    const std::int32_t copied = host->rasterCopy(rec.frameRaster, destRaster, &sourceRect, &destRect, 0);
    rec.surface->Unlock(&desc);
    return copied == 0 ? resNoError : resReadFailed;
}

}  // namespace halvorn
