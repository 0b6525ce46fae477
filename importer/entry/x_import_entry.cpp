// The plug-in's one export: a flat table from selector to handler inside one catch-all.
#include <new>

#include "importer/entry/entry.h"
#include "importer/host/host_services.h"
#include "importer/instance/instance.h"

namespace {

// The cast checks neither null nor type, so each case must name the record its selector carries,
// and null reaches the handler unchanged.
template <typename Record>
Record* recordAt(std::intptr_t argument)
{
    return reinterpret_cast<Record*>(argument);
}

}  // namespace

extern "C" std::int32_t xImportEntry(std::int32_t selector, void* params, std::intptr_t param1, std::intptr_t param2)
{
    using namespace halvorn;
    try {
        auto* host = static_cast<HostParams*>(params);
        // Commands get only the file's handle, so the raster functions must be known beforehand.
        rememberHostFuncs(host);

        // Selector -1 becomes 4294967295 here, matches no case and ends in default.
        switch (static_cast<std::uint32_t>(selector)) {
        case selStartup: return startup(host, recordAt<StartupRecord>(param1));
        case selShutdown: return shutdown(host);
        // Record is LocalRec* here, so the result is LocalRec**, which is an InstanceHandle.
        case selGetFrame: return requestFrame(recordAt<LocalRec*>(param1), recordAt<FrameRequest>(param2));
        case selNoAction: return resNoError;
        case selCloseFile: return closeFile(host, recordAt<FileRefSlot>(param1), recordAt<LocalRec*>(param2));
        // Only the low 32 bits count: a param1 of 0x100000001 asks for index 1.
        case selGetFormat: return getFormat(host, static_cast<std::uint32_t>(param1), recordAt<FormatDescRecord>(param2));
        case selImportAudio: return requestAudio(recordAt<LocalRec*>(param1), recordAt<AudioRequest>(param2));
        case selFixed100: return resFixed100;
        case selFixed101: return resFixed101;
        case selGetInfo: return requestInfo(recordAt<InfoRequest>(param1), recordAt<FileInfoRecord>(param2));
        // The handler takes the record before the slot, the reverse of the host's param order.
        case selOpenFile: return openFile(host, recordAt<OpenFileRecord>(param2), recordAt<FileRefSlot>(param1));
        default: return resUnsupported;
        }
    } catch (const std::bad_alloc&) {
        // For example, getFormat can run out of memory while building the display name, before it
        // writes to the record.
        return halvorn::resMemoryError;
    } catch (...) {
        return halvorn::resBadFile;
    }
}
