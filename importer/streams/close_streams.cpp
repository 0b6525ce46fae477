/*
 * Tears down what a file's record holds: it stops the graphs, disposes the raster, releases the
 * platform interfaces and deletes the audio handler. Each pointer is tested before use and nulled
 * afterwards, so a record left half-built by a failed open is handled too, and a second run finds
 * nothing to release. The record itself stays allocated; releaseInstance frees it.
 */
#include "importer/audio/audio_handler.h"
#include "importer/host/host_services.h"
#include "importer/host/results.h"
#include "importer/streams/streams.h"

namespace halvorn {
namespace {

template <class Interface>
void releaseField(Interface*& field)
{
    // The field is taken by reference so that the record's own pointer is cleared, not a copy.
    if (field != nullptr) field->Release();
    field = nullptr;
}

}  // namespace

std::int32_t closeStreams(InstanceHandle handle)
{
    if (handle == nullptr || *handle == nullptr) return resNoError;
    LocalRec& rec = **handle;

    // Stop both graphs before anything they use goes away.
    if (rec.videoMultiStream != nullptr && rec.streamsRunning != 0) rec.videoMultiStream->SetState(STREAMSTATE_STOP);
    // streamsRunning stays set afterwards; on a second run the null graph pointers alone skip
    // these calls.
    if (rec.audioMultiStream != nullptr && rec.streamsRunning != 0) rec.audioMultiStream->SetState(STREAMSTATE_STOP);

    if (rec.frameRaster != nullptr) {
        const HostRasterFuncs* raster = hostRasterFuncs();
        if (raster != nullptr && raster->rasterDispose != nullptr) raster->rasterDispose(rec.frameRaster);
    }
    rec.frameRaster = nullptr;

    // Samples before their streams, streams before their graphs, the surface before DirectDraw.
    releaseField(rec.ddSample);
    releaseField(rec.ddStream);
    releaseField(rec.videoMediaStream);
    releaseField(rec.audioSample);
    releaseField(rec.audioMediaStream);
    releaseField(rec.audioStream);
    releaseField(rec.audioData);
    releaseField(rec.videoMultiStream);
    releaseField(rec.audioMultiStream);
    releaseField(rec.surface);
    releaseField(rec.directDraw);

    if (rec.audioHandler != nullptr) {
        rec.audioHandler->releaseBuffers();
        delete rec.audioHandler;
        rec.audioHandler = nullptr;
    }
    return resNoError;
}

}  // namespace halvorn
