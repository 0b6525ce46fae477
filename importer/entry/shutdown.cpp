#include "importer/entry/entry.h"

namespace halvorn {

std::int32_t shutdown(HostParams* /*params*/)
{
    // Empty the global before the executor is destroyed: its destruction finishes pending work,
    // which must not find the executor still published.
    boost::shared_ptr<tessel::threads::AsyncThreadedExecutor> dropped;
    dropped.swap(gMarshalExecutor);
    dropped.reset();
    return resNoError;
}

}  // namespace halvorn
