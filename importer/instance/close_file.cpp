#include "importer/instance/host_memory.h"
#include "importer/instance/instance.h"

namespace halvorn {

void releaseInstance(HostParams* params, FileRefSlot* slot, InstanceHandle handle)
{
    marshalCommand(handle, cmdCloseStreams, nullptr);  // teardown cannot fail
    // The block stops being a live record before it goes back to the host.
    (*handle)->tag = 0;
    disposeHostHandle(params, reinterpret_cast<char**>(handle));
    if (slot != nullptr) slot->fileRef = nullptr;
}

std::int32_t closeFile(HostParams* params, FileRefSlot* slot, InstanceHandle handle)
{
    if (handle == nullptr || slot == nullptr) return resNoError;
    const InstanceHandle slotRef = slot->fileRef;
    if (slotRef == nullptr) return resNoError;
    // A reference that leads to no live record of ours (no block, another tag) is not ours to free.
    if (*handle == nullptr || (*handle)->tag != kLocalRecTag) return resNoError;
    releaseInstance(params, slot, handle);
    return resNoError;
}

}  // namespace halvorn
