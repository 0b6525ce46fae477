// The file selectors that become one command each. Only a frame request checks the reference here;
// marshalCommand answers a null reference to the others with resNoError.
#include "importer/entry/entry.h"
#include "importer/instance/instance.h"

namespace halvorn {

std::int32_t requestFrame(InstanceHandle fileRef, FrameRequest* request)
{
    if (fileRef == nullptr || *fileRef == nullptr) return resMemoryError;
    return marshalCommand(fileRef, cmdGetFrame, request);
}

std::int32_t requestAudio(InstanceHandle fileRef, AudioRequest* request)
{
    return marshalCommand(fileRef, cmdImportAudio, request);
}

std::int32_t requestInfo(InfoRequest* info, FileInfoRecord* fileInfo)
{
    // No InfoRequest carries no file reference: the same answer as a null reference.
    if (info == nullptr) return resNoError;
    const InstanceHandle fileRef = info->fileRef;
    return marshalCommand(fileRef, cmdGetInfo, fileInfo);
}

}  // namespace halvorn
