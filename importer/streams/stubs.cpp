// Temporary stand-ins until the stream handlers land; each file that implements one removes it here.
#include "importer/streams/streams.h"
#include "importer/host/results.h"

namespace halvorn {
std::int32_t openStreams(InstanceHandle, OpenFileRecord*) { return resNoError; }
std::int32_t getFileInfo(InstanceHandle, FileInfoRecord*) { return resNoError; }
std::int32_t getFrame(InstanceHandle, FrameRequest*) { return resNoError; }
std::int32_t closeStreams(InstanceHandle) { return resNoError; }
VideoTimeBase videoTimeBase(const LocalRec&) { return {}; }
std::int64_t audioLengthFrames(std::uint32_t, std::int64_t) { return 0; }
void convertFrameRows(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
}  // namespace halvorn
