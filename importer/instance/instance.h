// Files and commands: opening and closing files at the host's request, and carrying each stream
// command of a file to the thread that runs it.
//
// marshalCommand stores the command in the record and runs it: on the host's main thread it posts
// a closure running dispatchCommand to gMarshalExecutor and waits with WaitUntilIdle (completion
// rests on WaitUntilIdle alone); on any other thread, or on the main thread when no executor
// exists (before selStartup, after selShutdown), it runs dispatchCommand inline. On either path no
// exception leaves the command: std::bad_alloc becomes resMemoryError and any other exception
// resBadFile in commandResult.
//
// Threads: the host MUST issue at most one selector per file at a time; a LocalRec has no lock.
// Commands of different files may run at once, on the worker and on any number of host threads.
// Records passed in (OpenFileRecord, FileRefSlot, command data) are borrowed for the call only.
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

// selOpenFile. Already open (privateData set): resNoError, nothing done. No memory for the record
// (newHandle through params yields no block), or a null record or slot: resMemoryError, nothing
// written. Otherwise a zero-filled LocalRec tagged 'tarn' runs cmdOpenStreams; when that fails the
// record is released (releaseInstance: 0 in the slot, privateData unchanged) and the command's
// result returned. Success: the handle in privateData and in the slot, resNoError.
std::int32_t openFile(HostParams* params, OpenFileRecord* record, FileRefSlot* slot);

// selCloseFile. A null handle, a null slot or a slot holding 0 does nothing. Otherwise
// releaseInstance. Always resNoError.
std::int32_t closeFile(HostParams* params, FileRefSlot* slot, InstanceHandle handle);

// cmdCloseStreams on the record (its result is not looked at), disposeHandle through params, then
// 0 into the slot (when not null). The handle is dangling afterwards.
void releaseInstance(HostParams* params, FileRefSlot* slot, InstanceHandle handle);

// Null handle: resNoError, nothing done. No record or no 'tarn' tag: resMemoryError, record not
// written. Otherwise command, commandData and commandResult = 0 are stored, the command runs
// (see above) and the command's result is returned. Runs on the calling thread; blocks until done.
std::int32_t marshalCommand(InstanceHandle handle, std::uint32_t command, void* commandData);

// Runs the stored command's handler and leaves its result in commandResult; a number outside
// 1..5 leaves the 0 that marshalCommand stored.
void dispatchCommand(InstanceHandle handle);

}  // namespace halvorn
