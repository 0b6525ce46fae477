#include "importer/bands/band_pool.h"
#include "importer/entry/entry.h"

namespace halvorn {

std::int32_t shutdown(HostParams* /*params*/)
{
    // Empty the global before the executor is destroyed: its destruction finishes pending work,
    // which must not find the executor still published.
    boost::shared_ptr<tessel::threads::AsyncThreadedExecutor> dropped;
    dropped.swap(gMarshalExecutor);
    dropped.reset();
    // The pending work may have handed out bands: the band workers end after it.
    bands::stopBandWorkers();
    return resNoError;
}

}  // namespace halvorn
