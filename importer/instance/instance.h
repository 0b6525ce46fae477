// Files and commands: opening and closing files at the host's request, and carrying each stream
// command of a file to the thread that runs it.
//
// marshalCommand stores the command in the record and runs it: on the host's main thread it posts
// a closure running dispatchCommand to gMarshalExecutor and waits with WaitUntilIdle (completion
// rests on WaitUntilIdle alone); on any other thread, or when no executor exists, it runs
// dispatchCommand inline. A closure on the worker never lets an exception escape: std::bad_alloc
// becomes resMemoryError and any other exception resBadFile in commandResult.
#pragma once

#include <cstdint>

#include "importer/host/host.h"
#include "importer/instance/local_rec.h"

namespace halvorn {

enum Command : std::uint32_t {
    cmdOpenStreams = 1,   // openStreams(handle, OpenFileRecord*)
    cmdCloseStreams = 2,  // closeStreams(handle); no data
    cmdGetFrame = 3,      // getFrame(handle, FrameRequest*)
    cmdImportAudio = 4,   // importAudio(handle, AudioRequest*)
    cmdGetInfo = 5,       // getFileInfo(handle, FileInfoRecord*)
};

// selOpenFile. Already open (privateData set): resNoError, nothing done. No memory for the record:
// resMemoryError, nothing written. A failed cmdOpenStreams: the record is torn down and freed,
// 0 in the slot, and the command's result returned. Success: the handle in privateData and slot.
std::int32_t openFile(HostParams* params, OpenFileRecord* record, FileRefSlot* slot);

// selCloseFile. A null handle or a slot holding 0 does nothing. Otherwise cmdCloseStreams, then
// disposeHandle, then 0 into the slot. Always resNoError.
std::int32_t closeFile(HostParams* params, FileRefSlot* slot, InstanceHandle handle);

// Null handle: resNoError, nothing done. No record or no 'tarn' tag: resMemoryError, record not
// written. Otherwise the command's result.
std::int32_t marshalCommand(InstanceHandle handle, std::uint32_t command, void* commandData);

// Runs the stored command's handler and leaves its result in commandResult; a number outside
// 1..5 leaves the 0 that marshalCommand stored.
void dispatchCommand(InstanceHandle handle);

}  // namespace halvorn
