// The boundary between Halvorn and its host: what each side MUST do.
//
// The host MUST:
//  - call selStartup once before any file selector and selShutdown after the last one, and never
//    run either of them at the same time as any other selector;
//  - issue at most one selector for a given file at a time (a file's LocalRec has no lock);
//  - keep every record it passes alive for the length of that call only, and expect nothing to
//    be kept after the call returns;
//  - have COM initialised on every thread from which it issues file selectors (the plug-in never
//    initialises COM itself);
//  - pass back, as the file reference, exactly the InstanceHandle a successful selOpenFile stored.
//
// The plug-in MUST:
//  - answer every selector with a result code and nothing else: no logging, no message, no
//    exception across xImportEntry;
//  - run every stream operation of a file inside that file's commands, on the worker thread when
//    the host calls from its main thread and on the calling thread otherwise;
//  - release every object of a file in its teardown, also after a failed open.
//
// Threading:
// | selector                       | runs on                                         | may overlap with              |
// |--------------------------------|-------------------------------------------------|-------------------------------|
// | selStartup, selShutdown        | the calling thread                              | nothing                       |
// | selGetFormat, fixed selectors  | the calling thread                              | anything                      |
// | file selectors from main thread| the "Halvorn Marshal Thread" worker; main waits | selectors of other files      |
// | file selectors from any other  | the calling thread                              | selectors of other files      |
#pragma once

#include "importer/host/records.h"
#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "importer/host/services.h"
