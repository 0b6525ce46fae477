// The plug-in's one export and the process-wide worker executor.
//
// xImportEntry(selector, params, param1, param2): see importer/host/selectors.h for the table.
// It hands each selector to one handler and returns that handler's result unchanged; any other
// selector (compared as unsigned 32-bit) answers resUnsupported and touches none of its arguments.
// Before the table it remembers the host's function tables from params (host_services.h), for
// every selector. No exception crosses it: std::bad_alloc becomes resMemoryError, any other
// exception resBadFile.
//
// Threads: selStartup and selShutdown run on the calling thread and MUST NOT overlap any other
// selector; selGetFormat and the fixed selectors may run on any thread at any time; the file
// selectors follow instance.h.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "importer/host/host.h"

#define HALVORN_EXPORT __attribute__((visibility("default")))

extern "C" HALVORN_EXPORT std::int32_t xImportEntry(std::int32_t selector, void* params, std::intptr_t param1,
                                                    std::intptr_t param2);

namespace halvorn {

// Set by selStartup, emptied by selShutdown, dropped at unload (static destruction). Read by
// marshalCommand without a lock: the host never runs selStartup or selShutdown beside another
// selector.
extern boost::shared_ptr<tessel::threads::AsyncThreadedExecutor> gMarshalExecutor;

// selStartup: writes startupFlag = 1 (when record is not null), creates the executor ("Halvorn
// Marshal Thread", 1, kThreadPriorityNormal, two empty function objects) and stores it in
// gMarshalExecutor; an executor left by an earlier start-up is dropped after the new one is
// stored. Always resStarted. params is not used.
std::int32_t startup(HostParams* params, StartupRecord* record);

// selShutdown: empties gMarshalExecutor, then drops the executor it held (finishing its pending
// work and joining its thread), then ends the band workers (bands/band_pool.h), leaving no thread
// of the plug-in behind. Always resNoError, also without a start-up. params is not used.
std::int32_t shutdown(HostParams* params);

// selGetFormat, formatIndex = the low 32 bits of param1. Index 0 writes typeCode 'AVIV', formatFlags
// 0xE008, the localised display name into longName and shortName (each fitted with
// copyNameField) and "avi\0\0" into extensionList; no other byte of the record is written.
// resNoError. Any other index: resNoMoreFormats, record untouched. A null record for index 0:
// resMemoryError. params is not used. The record is borrowed for the call.
std::int32_t getFormat(HostParams* params, std::uint32_t formatIndex, FormatDescRecord* record);

// The number of leading bytes of name (up to its first zero byte, if any) that fit in a field of
// capacity bytes together with a terminating zero: at most capacity - 1, and never ending inside
// a UTF-8 character. 0 for a capacity of 0.
std::size_t fittedNameLength(std::string_view name, std::size_t capacity);

// Writes the fitted part of name and one zero byte to field; bytes after that zero are left as
// they were. Nothing is written when capacity is 0.
void copyNameField(char* field, std::size_t capacity, std::string_view name);

// selGetFrame: a null reference, or one whose record pointer is null, answers resMemoryError
// without marshalling; otherwise marshalCommand(fileRef, cmdGetFrame, request).
std::int32_t requestFrame(InstanceHandle fileRef, FrameRequest* request);

// selImportAudio: marshalCommand(fileRef, cmdImportAudio, request); the reference is not checked
// here (a null one answers resNoError).
std::int32_t requestAudio(InstanceHandle fileRef, AudioRequest* request);

// selGetInfo: marshalCommand(info->fileRef, cmdGetInfo, fileInfo). A null InfoRequest counts as a
// null file reference: resNoError, nothing done.
std::int32_t requestInfo(InfoRequest* info, FileInfoRecord* fileInfo);

}  // namespace halvorn
