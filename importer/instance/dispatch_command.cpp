/*
 * Routes the command stored in a file's record to its handler and puts the result back in the
 * record for marshalCommand to return. Exceptions pass through to runCommand, which turns them
 * into results.
 */
#include "importer/audio/audio.h"
#include "importer/instance/instance.h"
#include "importer/streams/streams.h"

namespace halvorn {

void dispatchCommand(InstanceHandle handle)
{
    LocalRec* record = *handle;
    // The command number alone decides the cast below, so it must match the type of record passed.
    void* data = record->commandData;
    switch (record->command) {
    case cmdOpenStreams: record->commandResult = openStreams(handle, static_cast<OpenFileRecord*>(data)); break;
    case cmdCloseStreams: record->commandResult = closeStreams(handle); break;
    case cmdGetFrame: record->commandResult = getFrame(handle, static_cast<FrameRequest*>(data)); break;
    case cmdImportAudio: record->commandResult = importAudio(handle, static_cast<AudioRequest*>(data)); break;
    case cmdGetInfo: record->commandResult = getFileInfo(handle, static_cast<FileInfoRecord*>(data)); break;
    default: break;  // an unknown command leaves the 0 that marshalCommand stored
    }
}

}  // namespace halvorn
