/*
 * Opens a file by building a tagged record in host memory and running cmdOpenStreams on it; the
 * handle reaches privateData and the slot only after that succeeds.
 */
#include "importer/instance/host_memory.h"
#include "importer/instance/instance.h"

namespace halvorn {

std::int32_t openFile(HostParams* params, OpenFileRecord* record, FileRefSlot* slot)
{
    if (record == nullptr || slot == nullptr) return resMemoryError;
    const InstanceHandle alreadyOpen = record->privateData;
    if (alreadyOpen != nullptr) return resNoError;

    char** block = newHostHandle(params, sizeof(LocalRec));
    if (block == nullptr) return resMemoryError;
    // The handle is freed directly here, because releaseInstance would write the tag through the
    // null block.
    if (*block == nullptr) {
        disposeHostHandle(params, block);
        return resMemoryError;
    }
    const auto handle = reinterpret_cast<InstanceHandle>(block);
    (*handle)->tag = kLocalRecTag;

    const std::int32_t result = marshalCommand(handle, cmdOpenStreams, record);
    if (result != resNoError) {
        // Whatever the failed open built is still in the record: tear it down and free it now.
        releaseInstance(params, slot, handle);
        // This is a copy, since the record is already gone.
        return result;
    }
    record->privateData = handle;
    slot->fileRef = handle;
    return resNoError;
}

}  // namespace halvorn
