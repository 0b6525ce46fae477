// The wired HostParams block: HostParams -> HostFuncs -> memory and raster tables.
#include "hostapp/runtime/internal.h"

namespace halvorn::host {

HostParams* hostParams()
{
    // Built once, thread-safe by the static-initialisation rule; never destroyed before the plug-in
    // could still use it (the tables are trivially destructible).
    static HostMemoryFuncs memoryFuncs = detail::makeMemoryFuncs();
    static HostRasterFuncs rasterFuncs = detail::makeRasterFuncs();
    static HostFuncs funcs = [] {
        HostFuncs f{};
        f.memoryFuncs = &memoryFuncs;
        f.rasterFuncs = &rasterFuncs;
        return f;
    }();
    static HostParams params = [] {
        HostParams p{};
        p.funcs = &funcs;
        return p;
    }();
    return &params;
}

}  // namespace halvorn::host
