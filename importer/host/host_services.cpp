#include "importer/host/host_services.h"

#include <atomic>

namespace halvorn {
namespace {
// Several host threads call xImportEntry at once; an atomic keeps the hand-over race-free.
std::atomic<const HostRasterFuncs*> gRasterFuncs{nullptr};
}  // namespace

void rememberHostFuncs(const HostParams* params)
{
    if (params == nullptr) return;
    const HostFuncs* funcs = params->funcs;
    if (funcs == nullptr) return;
    const HostRasterFuncs* raster = funcs->rasterFuncs;
    if (raster != nullptr) gRasterFuncs.store(raster, std::memory_order_release);
}

const HostRasterFuncs* hostRasterFuncs() { return gRasterFuncs.load(std::memory_order_acquire); }

}  // namespace halvorn
