// The plug-in's one export and the process-wide worker executor.
//
// xImportEntry(selector, params, param1, param2): see importer/host/selectors.h for the table.
// It hands each selector to one handler and returns that handler's result unchanged; any other
// selector answers resUnsupported. No exception crosses it: std::bad_alloc becomes
// resMemoryError, any other exception resBadFile.
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "importer/host/host.h"

#define HALVORN_EXPORT __attribute__((visibility("default")))

extern "C" HALVORN_EXPORT std::int32_t xImportEntry(std::int32_t selector, void* params, std::intptr_t param1,
                                                    std::intptr_t param2);

namespace halvorn {

// Set by selStartup, emptied by selShutdown, dropped at unload. Read by marshalCommand without a
// lock: the host never runs selStartup or selShutdown beside another selector.
extern boost::shared_ptr<tessel::threads::AsyncThreadedExecutor> gMarshalExecutor;

// selStartup: writes startupFlag = 1, creates the executor ("Halvorn Marshal Thread", 1,
// priority 3, two empty function objects). Always resStarted.
std::int32_t startup(HostParams* params, StartupRecord* record);
// selShutdown: empties gMarshalExecutor, then drops the executor. Always resNoError.
std::int32_t shutdown(HostParams* params);
// selGetFormat: index 0 fills the record; any other index answers resNoMoreFormats untouched.
std::int32_t getFormat(HostParams* params, std::uint32_t formatIndex, FormatDescRecord* record);

}  // namespace halvorn
