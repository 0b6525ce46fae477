// Where the plug-in finds the host's function tables between selectors.
//
// The raster functions are needed inside commands (getFrame, closeStreams), which receive only the
// file's InstanceHandle. The entry point remembers the tables from the HostParams of each selector
// that carries one; the host hands the same tables to every call, so the latest is as good as any.
#pragma once

#include "importer/host/services.h"

namespace halvorn {

// Called by xImportEntry with the params of every selector; a null params, or one without
// function tables, changes nothing.
void rememberHostFuncs(const HostParams* params);

// The raster functions of the host, or null before any selector brought them.
const HostRasterFuncs* hostRasterFuncs();

}  // namespace halvorn
