// Streams and video: the DirectShow and DirectDraw objects of one file, from probing to teardown,
// the file's properties and its video frames. Each handler runs inside a command of its LocalRec
// (instance.h) and returns a result code.
#pragma once

#include <cstdint>

#include "importer/host/records.h"
#include "importer/instance/local_rec.h"

namespace halvorn {

// What a DDSURFACEDESC handed to the platform carries in dwSize: its own size, published as 120.
constexpr DWORD kSurfaceDescSize = sizeof(DDSURFACEDESC);
static_assert(kSurfaceDescSize == 120, "the published size of DDSURFACEDESC");

// cmdOpenStreams: probes the file, builds the video and audio graphs, the 24-bit surface and the
// configured AudioHandler. resNoError, resBadFile, resMemoryError, resFileInUse or resNoTiming;
// on failure everything built so far stays in the record for closeStreams.
std::int32_t openStreams(InstanceHandle handle, OpenFileRecord* record);

// cmdGetInfo: fills the FileInfoRecord from the LocalRec. resNoError, resNoTiming, resBadFile or
// resBadAudioFormat. Changes no state of the instance.
std::int32_t getFileInfo(InstanceHandle handle, FileInfoRecord* info);

// cmdGetFrame: delivers the requested frame, converted to BGRA and scaled by the host's rasterCopy,
// into request->destRaster. resNoError, resReadFailed, resBadFile (no video) or resMemoryError
// (no destination raster).
std::int32_t getFrame(InstanceHandle handle, FrameRequest* request);

// cmdCloseStreams: stops the graphs, releases every object, disposes the raster and deletes the
// AudioHandler. Always resNoError.
std::int32_t closeStreams(InstanceHandle handle);

// The file's video time base as the information reports it, shared with the frame request so that
// a frame time divides by the same scale.
struct VideoTimeBase {
    std::int32_t rate;
    std::int32_t scale;
    std::int32_t duration;  // in units of 1/rate second
};
VideoTimeBase videoTimeBase(const LocalRec& rec);

// The frames of a video stream from its platform frame time (avgTimePerFrame: the exact frame time
// rounded to 100 ns) and its duration (100 ns): the count whose exact frame time fits both; 0 when
// either is 0 or less. The information's duration and the seek time share it.
std::int64_t videoFrameCount(std::int64_t avgTimePerFrame, std::int64_t duration);

// The stream time a request for frame index seeks to: the middle of that frame, from the
// header's rate and scale for a type-2 AVI, else from the duration and videoFrameCount, else
// index x avgTimePerFrame + avgTimePerFrame / 2. Negative for a negative index.
STREAM_TIME frameSeekTime(const LocalRec& rec, std::int32_t index);

// Copies height rows of width 3-byte pixels from source (the surface's top row, rows sourcePitch
// apart) into 4-byte BGRA rows of destination with alpha 255, the top row last: source row i goes
// to destination row height - 1 - i. Pitches may be negative. A picture too large for the caches
// goes in bands to the importer's band workers (importer/bands), this thread converting bands
// too and returning when all are done; the bytes are those of one pass.
void convertFrameRows(const std::uint8_t* source, std::uint8_t* destination, std::int32_t sourcePitch,
                      std::int32_t destinationRowBytes, std::int32_t width, std::int32_t height);

}  // namespace halvorn
